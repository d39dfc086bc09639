// Truth tests and comparisons as Python expressions make them: `if x:` through the object's
// own truth value, and `a == b` through the left operand's __eq__ first, with no shortcut
// for identical objects.
#pragma once

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace native {

bool truth(py::handle value);
bool equal(py::handle left, py::handle right);

}  // namespace native
