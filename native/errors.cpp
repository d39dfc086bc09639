#include "native/errors.h"

#include <new>

namespace native {

void translate_current_exception() noexcept {
    try {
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

void raise(py::handle type, const char* utf8_message) {
    PyErr_SetObject(type.ptr(), py::str(utf8_message).ptr());
    throw py::error_already_set();
}

namespace exceptions {
py::handle Exception() { return PyExc_Exception; }
py::handle ImportError() { return PyExc_ImportError; }
py::handle RuntimeError() { return PyExc_RuntimeError; }
py::handle ValueError() { return PyExc_ValueError; }
}  // namespace exceptions

}  // namespace native
