// Truth tests and comparisons as Python expressions make them: `if x:` through the object's
// own truth value, `a == b` through the left operand's __eq__ first, with no shortcut for
// identical objects, `a <= b` likewise, and `item in container` through the container's __contains__ (or its
// iteration when it has none).
#pragma once

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace native {

bool truth(py::handle value);
bool equal(py::handle left, py::handle right);
bool less_or_equal(py::handle left, py::handle right);
bool contains(py::handle container, py::handle item);

}  // namespace native
