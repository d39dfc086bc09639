#include "native/instance_attribute.h"

#include "native/compare.h"

namespace native {

namespace {

// The type's version tag, or 0 when it has no valid one. The interpreter gives a type a
// tag at a look-up through its method cache, which the ordinary road makes, and takes it
// away when the type or a base changes. From 3.13 a tag of 0 alone says so, and the flag
// is no longer kept.
unsigned int valid_version(PyTypeObject* type) {
#if PY_VERSION_HEX >= 0x030D0000
    return type->tp_version_tag;
#else
    return PyType_HasFeature(type, Py_TPFLAGS_VALID_VERSION_TAG) ? type->tp_version_tag : 0;
#endif
}

// The class's own namespace; from 3.12 the built-in types keep theirs outside tp_dict.
py::object class_dict(PyTypeObject* type) {
#if PY_VERSION_HEX >= 0x030C0000
    return py::reinterpret_steal<py::object>(PyType_GetDict(type));
#else
    return py::reinterpret_borrow<py::object>(type->tp_dict);
#endif
}

// The instance's dict, or null when it has none yet. A positive tp_dictoffset is where
// the instance keeps it, as documented for the slot; anything else (a managed dict, an
// offset from the end of a variable-size object) is left to PyObject_GenericGetDict,
// which on 3.13 gives an instance that keeps its values inline a dict sharing them, once.
py::object instance_dict(PyObject* object) {
    Py_ssize_t offset = Py_TYPE(object)->tp_dictoffset;
    if (offset > 0) {
        PyObject* dict = *reinterpret_cast<PyObject**>(reinterpret_cast<char*>(object) + offset);
        return py::reinterpret_borrow<py::object>(dict);
    }
    auto dict = py::reinterpret_steal<py::object>(PyObject_GenericGetDict(object, nullptr));
    if (!dict) throw py::error_already_set();
    return dict;
}

}  // namespace

bool InstanceAttribute::equal(py::handle object, py::handle other) const {
    if (plain(object)) {
        // Held for the look-up: a key's own __eq__ may replace the instance's dict.
        py::object dict = instance_dict(object.ptr());
        // The interned name carries its hash, so the look-up does not compute it.
        PyObject* found = dict ? PyDict_GetItemWithError(dict.ptr(), name_.get().ptr()) : nullptr;
        if (found) {
            py::handle value(found);
            // Two exact texts compare without running code, so the value the dict holds
            // needs no reference of its own; any other comparison may run an __eq__ that
            // drops it from the dict.
            if (exact_texts(value, other)) return same_text(value, other);
            return native::equal(py::reinterpret_borrow<py::object>(value), other);
        }
        if (PyErr_Occurred()) throw py::error_already_set();
    }
    return native::equal(getattr(object, name_), other);
}

// A finding holds for one type at one version: a type changed, or freed and another made
// at its address, has a later tag.
bool InstanceAttribute::plain(py::handle object) const {
    PyTypeObject* type = Py_TYPE(object.ptr());
    unsigned int version = valid_version(type);
    if (version == 0) return false;
    for (const Finding& finding : findings_) {
        if (finding.type == type && finding.version == version) return finding.plain;
    }
    // The scan may run a key's own __eq__, which may change the type or the object's
    // class; the type is held meanwhile, and a finding so overtaken is not kept.
    auto held = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(type));
    bool plain = type->tp_getattro == PyObject_GenericGetAttr && type->tp_dictoffset != 0 && !class_has_name(type);
    if (Py_TYPE(object.ptr()) != type || valid_version(type) != version) return false;
    findings_[next_finding_] = {type, version, plain};
    next_finding_ = (next_finding_ + 1) % kFindings;
    return plain;
}

// As the interpreter's own look-up in the MRO, which treats an error as absence; here an
// error counts as presence, so the ordinary road answers.
bool InstanceAttribute::class_has_name(PyTypeObject* type) const {
    if (!type->tp_mro) return true;
    auto mro = py::reinterpret_borrow<py::tuple>(type->tp_mro);
    for (py::handle base : mro) {
        if (!PyType_Check(base.ptr())) return true;
        py::object names = class_dict(reinterpret_cast<PyTypeObject*>(base.ptr()));
        if (!names) {
            PyErr_Clear();
            return true;
        }
        if (PyDict_GetItemWithError(names.ptr(), name_.get().ptr())) return true;
        if (PyErr_Occurred()) {
            PyErr_Clear();
            return true;
        }
    }
    return false;
}

}  // namespace native
