// Text as an f-string builds it: each replacement field `{value}` is the value's __format__
// with an empty format string (a str, not a subclass, comes back unchanged), and the pieces
// are joined as texts, never through a piece's own __add__.
#pragma once

#include <pybind11/pybind11.h>

#include <initializer_list>

namespace py = pybind11;

namespace native {

py::object format(py::handle value);

// The pieces, each a str, one after another.
py::object concat(std::initializer_list<py::handle> texts);

}  // namespace native
