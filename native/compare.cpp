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
    if (exact_texts(left, right)) return same_text(left, right);
    return compare(left, right, Py_EQ);
}

bool less_or_equal(py::handle left, py::handle right) { return compare(left, right, Py_LE); }

bool contains(py::handle container, py::handle item) {
    int result = PySequence_Contains(container.ptr(), item.ptr());
    if (result < 0) throw py::error_already_set();
    return result != 0;
}

}  // namespace native
