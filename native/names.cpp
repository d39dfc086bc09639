#include "native/names.h"

#include <utility>

#include "native/errors.h"

namespace native {

py::object lookup(py::handle globals, const Name& name) {
    PyObject* key = name.get().ptr();
    PyObject* value = PyDict_GetItemWithError(globals.ptr(), key);
    if (!value) {
        if (PyErr_Occurred()) throw py::error_already_set();
        PyObject* builtins = PyEval_GetBuiltins();
        value = builtins ? PyDict_GetItemWithError(builtins, key) : nullptr;
        if (!value) {
            if (PyErr_Occurred()) throw py::error_already_set();
            PyErr_Format(PyExc_NameError, "name '%U' is not defined", key);
            // The interpreter attaches the missing name for its suggestions.
            py::object error = take_raised_exception();
            if (error && PyObject_SetAttrString(error.ptr(), "name", key) < 0) PyErr_Clear();
            set_raised_exception(std::move(error));
            throw py::error_already_set();
        }
    }
    return py::reinterpret_borrow<py::object>(value);
}

void print(py::handle globals, py::handle text) {
    static const Name print_name("print");
    py::object print_function = lookup(globals, print_name);
    py::object result = py::reinterpret_steal<py::object>(PyObject_CallOneArg(print_function.ptr(), text.ptr()));
    if (!result) throw py::error_already_set();
}

py::object getattr(py::handle object, const Name& name) {
    PyObject* value = PyObject_GetAttr(object.ptr(), name.get().ptr());
    if (!value) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(value);
}

void setattr(py::handle object, const Name& name, py::handle value) {
    if (PyObject_SetAttr(object.ptr(), name.get().ptr(), value.ptr()) < 0) throw py::error_already_set();
}

bool hasattr(py::handle object, const Name& name) {
    py::object value = py::reinterpret_steal<py::object>(PyObject_GetAttr(object.ptr(), name.get().ptr()));
    if (value) return true;
    if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
        PyErr_Clear();
        return false;
    }
    throw py::error_already_set();
}

}  // namespace native
