// Names as the interpreter uses them: interned attribute names made once per process, and
// global look-up at the moment of use (the module's dict, then builtins, else NameError).
#pragma once

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace native {

// A constant text interned at first use and kept for the life of the process (never
// released: the interpreter may finalise before static destructors run).
class Interned {
public:
    constexpr explicit Interned(const char* text) : text_(text) {}
    Interned(const Interned&) = delete;
    Interned& operator=(const Interned&) = delete;

    py::handle get() const {
        if (!interned_) {
            interned_ = PyUnicode_InternFromString(text_);
            if (!interned_) throw py::error_already_set();
        }
        return interned_;
    }
    operator py::handle() const { return get(); }
    const char* text() const { return text_; }

private:
    const char* text_;
    mutable PyObject* interned_ = nullptr;
};

// An attribute or global name.
class Name : public Interned {
public:
    using Interned::Interned;
};

// A constant text that is not a name ("/", "application/json"), made once instead of per
// call.
class Text : public Interned {
public:
    using Interned::Interned;
};

// The value of a global name as a function of the module would see it: the module's dict,
// then builtins; NameError worded as the interpreter words it when both lack it.
py::object lookup(py::handle globals, const Name& name);

// print(text) through whatever `print` names at this moment.
void print(py::handle globals, py::handle text);

// getattr/setattr through the interned name.
py::object getattr(py::handle object, const Name& name);
void setattr(py::handle object, const Name& name, py::handle value);

// hasattr() as the built-in does it: only AttributeError counts as absence.
bool hasattr(py::handle object, const Name& name);

}  // namespace native
