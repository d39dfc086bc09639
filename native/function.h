// The function-like object: a C++ implementation wrapped with the metadata of a Python
// function (name, qualname, module, doc, defaults, annotations, globals, __dict__ and a
// real code object that describes the signature), so that inspect, asyncio and web
// frameworks see an ordinary function. It binds to instances like a function (a real
// types.MethodType), is called by vectorcall and binds positional-or-keyword arguments
// with defaults, raising TypeError in the interpreter's wording.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace native {

// One call's arguments, bound to the signature: arg(0) is self for a method.
class Call {
public:
    Call(PyObject* function, PyObject* const* arguments) : function_(function), arguments_(arguments) {}

    py::handle arg(size_t index) const { return arguments_[index]; }
    py::handle self() const { return arguments_[0]; }
    py::handle function() const { return function_; }
    // The defining module's dict, for global names.
    py::handle globals() const;
    // The payload given when the function was made (None when there was none).
    py::handle closure() const;

private:
    PyObject* function_;
    PyObject* const* arguments_;
};

using Implementation = py::object (*)(Call& call);

// What a function is made from. The name, the parameters and the implementation are given
// at construction; every other value is named where it is given:
//     FunctionSpec("_dispatch", {"self", "request"}, dispatch).with_annotations(...).as_coroutine()
struct FunctionSpec {
    FunctionSpec(const char* name, std::vector<const char*> parameters, Implementation implementation)
        : name(name), parameters(std::move(parameters)), implementation(implementation) {}

    FunctionSpec& with_defaults(py::object values) {
        defaults = std::move(values);
        return *this;
    }
    FunctionSpec& with_annotations(py::object values) {
        annotations = std::move(values);
        return *this;
    }
    FunctionSpec& with_doc(const char* text) {
        doc = text;
        return *this;
    }
    FunctionSpec& with_qualname(const char* text) {
        qualname = text;
        return *this;
    }
    FunctionSpec& as_coroutine() {
        coroutine = true;
        return *this;
    }

    const char* name;
    // All positional-or-keyword, self first for a method.
    std::vector<const char*> parameters;
    Implementation implementation;
    // A tuple of defaults for the last parameters; null for none.
    py::object defaults;
    // Parameter name (and "return") to the annotation object; null for none.
    py::object annotations;
    const char* doc = nullptr;
    // The implementation returns a coroutine (see coroutine.h); the code object says so.
    bool coroutine = false;
    // Null: "<Class>.<name>" when made by make_class, else the name.
    const char* qualname = nullptr;
};

// A FunctionSpec's annotations as a def statement evaluates them: parameter name (or
// "return") to the object the annotation names right now.
py::dict annotations(std::initializer_list<std::pair<const char*, py::handle>> entries);

// A new function object for the module whose dict is globals.
py::object make_function(const FunctionSpec& spec, py::handle globals, py::object closure = py::none());

// Readies the function type; run once by the module's execution step.
void ready_function_type();

}  // namespace native
