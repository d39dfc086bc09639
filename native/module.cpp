#include "native/module.h"

#include "native/coroutine.h"
#include "native/errors.h"
#include "native/function.h"

namespace native {

namespace {

ModuleBody module_body = nullptr;

int execute(PyObject* module) {
    // pybind11's error handling keeps per-interpreter state that deadlocks in a
    // subinterpreter, so the module loads in the main interpreter only.
    if (PyInterpreterState_Get() != PyInterpreterState_Main()) {
        PyErr_SetString(PyExc_ImportError, "this module can only be imported in the main interpreter");
        return -1;
    }
    return guard_status([&] {
        ready_function_type();
        ready_coroutine_types();
        module_body(py::reinterpret_borrow<py::module_>(module));
    });
}

PyModuleDef_Slot slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(execute)},
    {0, nullptr},
};

PyModuleDef definition = {
    PyModuleDef_HEAD_INIT,
    nullptr,  // name, set by module_definition
    nullptr,  // no docstring
    0,        // no per-module state
    nullptr,  // no functions
    slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

PyObject* module_definition(const char* name, ModuleBody body) {
    definition.m_name = name;
    module_body = body;
    return PyModuleDef_Init(&definition);
}

}  // namespace native
