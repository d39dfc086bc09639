// Truth tests and comparisons as Python expressions make them: `if x:` through the object's
// own truth value, `a == b` through the left operand's __eq__ first, with no shortcut for
// identical objects (two exact texts aside, where identity cannot give another answer),
// `a <= b` likewise, and `item in container` through the container's __contains__ (or its
// iteration when it has none).
#pragma once

#include <pybind11/pybind11.h>

#include <cstring>

namespace py = pybind11;

namespace native {

bool truth(py::handle value);
bool equal(py::handle left, py::handle right);
bool less_or_equal(py::handle left, py::handle right);
bool contains(py::handle container, py::handle item);

// Whether both are exact texts, whose comparison runs no code: neither has an __eq__ of
// its own. A text made through the old wide-character API (before 3.12) counts only once
// it is ready; the operator readies it.
inline bool exact_texts(py::handle left, py::handle right) {
    return PyUnicode_CheckExact(left.ptr()) && PyUnicode_CheckExact(right.ptr()) && PyUnicode_IS_READY(left.ptr()) &&
           PyUnicode_IS_READY(right.ptr());
}

// left == right for two exact texts: the same object, or the same length, kind and code
// units. The interpreter keeps every text in its narrowest kind, so equal texts never
// differ in kind. Inline, as the walk over many texts runs it at every step.
inline bool same_text(py::handle left, py::handle right) {
    PyObject* a = left.ptr();
    PyObject* b = right.ptr();
    if (a == b) return true;
    Py_ssize_t length = PyUnicode_GET_LENGTH(a);
    if (length != PyUnicode_GET_LENGTH(b)) return false;
    int kind = PyUnicode_KIND(a);
    if (kind != PyUnicode_KIND(b)) return false;
    return std::memcmp(PyUnicode_DATA(a), PyUnicode_DATA(b), static_cast<size_t>(length) * kind) == 0;
}

}  // namespace native
