// Classes as a class statement makes them: type(name, (), namespace) with __module__,
// __qualname__ and the methods in order; an enumeration through its metaclass's __prepare__.
#pragma once

#include <pybind11/pybind11.h>

#include <utility>
#include <vector>

#include "native/function.h"
#include "native/names.h"

namespace py = pybind11;

namespace native {

// A plain class of the module whose dict is globals; each method's qualname is
// "<name>.<method>" unless its FunctionSpec names another.
py::object make_class(py::handle globals, const char* name, const std::vector<FunctionSpec>& methods);

// The method `def set(self, value): self.<attribute> = value`, for setters that store their
// argument as it is.
template <const Name& attribute>
py::object store_argument(Call& call) {
    setattr(call.self(), attribute, call.arg(1));
    return py::none();
}

// class <name>(base): member = value ... -- the namespace from the metaclass's __prepare__,
// filled with __module__, __qualname__ and the members in order, then the metaclass called.
py::object make_enum(py::handle globals, const char* name, py::handle base,
                     const std::vector<std::pair<const char*, py::object>>& members);

}  // namespace native
