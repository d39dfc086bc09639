#include "native/errors.h"

#include <new>

namespace native {

void translate_current_exception() noexcept {
    try {
        // Rethrows the exception in flight so that the handlers below can tell its type; outside a
        // catch block this would end the process.
        throw;
    } catch (py::error_already_set& error) {
        error.restore();
    } catch (py::builtin_exception& error) {
        error.set_error();
    } catch (std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (std::exception& error) {
        PyErr_SetString(PyExc_SystemError, error.what());
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "unknown C++ exception");
    }
}

// 3.12 keeps the error state as one exception instance; before, it is a (type, value,
// traceback) triple that may not be normalised yet.
py::object take_raised_exception() noexcept {
#if PY_VERSION_HEX >= 0x030C0000
    return py::reinterpret_steal<py::object>(PyErr_GetRaisedException());
#else
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    py::object exception_type = py::reinterpret_steal<py::object>(type);
    py::object exception = py::reinterpret_steal<py::object>(value);
    py::object exception_traceback = py::reinterpret_steal<py::object>(traceback);
    if (exception && exception_traceback) PyException_SetTraceback(exception.ptr(), exception_traceback.ptr());
    return exception;
#endif
}

void set_raised_exception(py::object exception) noexcept {
#if PY_VERSION_HEX >= 0x030C0000
    PyErr_SetRaisedException(exception.release().ptr());
#else
    if (!exception) {
        PyErr_Clear();
        return;
    }
    py::object type = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())));
    py::object traceback = py::reinterpret_steal<py::object>(PyException_GetTraceback(exception.ptr()));
    PyErr_Restore(type.release().ptr(), exception.release().ptr(), traceback.release().ptr());
#endif
}

void raise(py::handle type, const char* utf8_message) {
    PyErr_SetObject(type.ptr(), py::str(utf8_message).ptr());
    throw py::error_already_set();
}

namespace exceptions {
py::handle Exception() { return PyExc_Exception; }
py::handle ImportError() { return PyExc_ImportError; }
py::handle OSError() { return PyExc_OSError; }
py::handle RuntimeError() { return PyExc_RuntimeError; }
py::handle ValueError() { return PyExc_ValueError; }
}  // namespace exceptions

}  // namespace native
