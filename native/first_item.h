// The first item of an iterable for which a test holds, visited as a for statement visits
// them: `for item in iterable: if test(item): return item`.
#pragma once

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace native {

// Null when no item passes; the caller holds the iterable. An exact list is walked by
// index, with its length read at every step as its own iterator reads it, so items that
// the test appends or removes are seen as a for statement sees them, without the
// iterator's own calls; each item is held while it is tested.
template <class Test>
py::object first_item(py::handle iterable, Test&& test) {
    PyObject* list = iterable.ptr();
    if (PyList_CheckExact(list)) {
        for (Py_ssize_t index = 0; index < PyList_GET_SIZE(list); ++index) {
            auto item = py::reinterpret_borrow<py::object>(PyList_GET_ITEM(list, index));
            if (test(py::handle(item))) return item;
        }
        return py::object();
    }
    for (py::handle item : iterable) {
        if (test(item)) return py::reinterpret_borrow<py::object>(item);
    }
    return py::object();
}

}  // namespace native
