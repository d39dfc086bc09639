// Tuple unpacking as an assignment `a, b = value` makes it: any iterable of exactly the
// expected length, and the interpreter's TypeError or ValueError for anything else.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <vector>

namespace py = pybind11;

namespace native {

std::vector<py::object> unpack(py::handle value, size_t count);

}  // namespace native
