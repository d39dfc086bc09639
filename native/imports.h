// Imports as the import statement makes them: __import__(name, globals, None, fromlist, 0),
// then, for a from-list, each name taken from the package (or its submodule of that name).
#pragma once

#include <pybind11/pybind11.h>

#include <initializer_list>
#include <vector>

namespace py = pybind11;

namespace native {

// `import name` (also dotted: `import urllib.parse` gives the top package `urllib`).
py::object import(py::handle globals, const char* name);

// `from package import a, b`: the imported objects, in the order of the names.
std::vector<py::object> import_from(py::handle globals, const char* package, std::initializer_list<const char*> names);

// `from package import a, b` in a module body: one import, then each name bound on the
// module in the order given.
void bind_from(py::module_ module, const char* package, std::initializer_list<const char*> names);

}  // namespace native
