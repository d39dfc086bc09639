#include "native/unpack.h"

namespace native {

std::vector<py::object> unpack(py::handle value, size_t count) {
    PyObject* iterator = PyObject_GetIter(value.ptr());
    if (!iterator) {
        // Only a type without iteration gets the unpacking wording; an error raised by
        // its own __iter__ passes as it is.
        if (PyErr_ExceptionMatches(PyExc_TypeError) && !Py_TYPE(value.ptr())->tp_iter &&
            !PySequence_Check(value.ptr())) {
            PyErr_Format(PyExc_TypeError, "cannot unpack non-iterable %.200s object", Py_TYPE(value.ptr())->tp_name);
        }
        throw py::error_already_set();
    }
    py::object owned_iterator = py::reinterpret_steal<py::object>(iterator);
    std::vector<py::object> values;
    values.reserve(count);
    while (values.size() < count) {
        PyObject* item = PyIter_Next(iterator);
        if (!item) {
            if (PyErr_Occurred()) throw py::error_already_set();
            PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected %zu, got %zu)", count, values.size());
            throw py::error_already_set();
        }
        values.push_back(py::reinterpret_steal<py::object>(item));
    }
    py::object surplus = py::reinterpret_steal<py::object>(PyIter_Next(iterator));
    if (surplus) {
        PyErr_Format(PyExc_ValueError, "too many values to unpack (expected %zu)", count);
        throw py::error_already_set();
    }
    if (PyErr_Occurred()) throw py::error_already_set();
    return values;
}

}  // namespace native
