// `getattr(object, name) == other` for one name of many objects, with the attribute read
// straight from the instance's dict when nothing else can answer for the name.
#pragma once

#include <pybind11/pybind11.h>

#include "native/names.h"

namespace py = pybind11;

namespace native {

// Nothing else can answer when the object's type looks attributes up generically (no
// __getattribute__ or __getattr__) and no class of its MRO holds the name (no property,
// descriptor or class attribute). That finding is kept for a few types, each at its
// version tag, which the interpreter takes away on any change of the type or of a base.
class InstanceAttribute {
public:
    constexpr explicit InstanceAttribute(const Name& name) : name_(name) {}
    InstanceAttribute(const InstanceAttribute&) = delete;
    InstanceAttribute& operator=(const InstanceAttribute&) = delete;

    // getattr(object, name) == other, with the same answer and the same errors. A name
    // missing from the dict goes to getattr(), so the AttributeError is the interpreter's
    // own.
    bool equal(py::handle object, py::handle other) const;

private:
    struct Finding {
        PyTypeObject* type = nullptr;
        unsigned int version = 0;
        bool plain = false;
    };
    static constexpr unsigned int kFindings = 4;

    bool plain(py::handle object) const;
    bool class_has_name(PyTypeObject* type) const;

    const Name& name_;
    mutable Finding findings_[kFindings] = {};
    mutable unsigned int next_finding_ = 0;
};

}  // namespace native
