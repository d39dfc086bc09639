#include "native/compare.h"

namespace native {

bool truth(py::handle value) {
    int result = PyObject_IsTrue(value.ptr());
    if (result < 0) throw py::error_already_set();
    return result != 0;
}

namespace {
bool compare(py::handle left, py::handle right, int operation) {
    py::object result = py::reinterpret_steal<py::object>(PyObject_RichCompare(left.ptr(), right.ptr(), operation));
    if (!result) throw py::error_already_set();
    return truth(result);
}
}  // namespace

bool equal(py::handle left, py::handle right) {
    // Exact texts have no __eq__ to run: their own comparison gives the same answer at a
    // fraction of the dispatch through the operator's protocol.
    if (PyUnicode_CheckExact(left.ptr()) && PyUnicode_CheckExact(right.ptr())) {
        PyObject* result = PyUnicode_RichCompare(left.ptr(), right.ptr(), Py_EQ);
        bool same = result == Py_True;
        Py_DECREF(result);
        return same;
    }
    return compare(left, right, Py_EQ);
}

bool less_or_equal(py::handle left, py::handle right) { return compare(left, right, Py_LE); }

bool contains(py::handle container, py::handle item) {
    int result = PySequence_Contains(container.ptr(), item.ptr());
    if (result < 0) throw py::error_already_set();
    return result != 0;
}

}  // namespace native
