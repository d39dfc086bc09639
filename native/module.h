// The module definition for multi-phase initialisation: no docstring, no functions, no
// state, exactly one execution slot, which runs the module's body on the new module.
#pragma once

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace native {

// The module body: binds the module's attributes, in order, on the new module object.
using ModuleBody = void (*)(py::module_ module);

// The definition handed back by PyInit_<name>; one module per shared library.
PyObject* module_definition(const char* name, ModuleBody body);

}  // namespace native

// Defines the one exported entry point, PyInit_<name>.
#define NATIVE_MODULE(name, body)                                                 \
    extern "C" __attribute__((visibility("default"))) PyObject* PyInit_##name() { \
        return ::native::module_definition(#name, body);                          \
    }
