#include "native/function.h"

#include <cstddef>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "native/errors.h"

namespace native {

namespace {

// Every reference the function holds is an owning handle, built in place behind the object
// header when the function is made: setters and the collector's clear only assign them, and
// dealloc destroys them.
struct FunctionObject {
    PyObject_HEAD
    vectorcallfunc vectorcall;
    py::object name;
    py::object qualname;
    py::object module;
    py::object doc;
    py::object defaults;     // tuple, or NULL
    py::object annotations;  // dict
    py::object globals;      // dict
    py::object dict;
    py::object code;
    py::object closure;
    py::object parameters;  // tuple of interned names, also the code's co_varnames
    PyObject* weakreflist;  // the interpreter's, not a reference of ours
    Implementation implementation;
    // Equals the size of parameters and has no setter; binding sizes its slots by it.
    Py_ssize_t parameter_count;
};

// The interpreter reads and replaces __dict__ through tp_dictoffset as a plain PyObject*.
static_assert(sizeof(py::object) == sizeof(PyObject*), "a handle must be laid out as the pointer it holds");

FunctionObject* as_function(PyObject* object) { return reinterpret_cast<FunctionObject*>(object); }

// Arguments of one call live here, unless the call already passes them in order.
constexpr Py_ssize_t kInlineParameters = 8;

PyObject* invoke(FunctionObject* function, PyObject* const* arguments) {
    return guard([&]() -> py::object {
        Call call(reinterpret_cast<PyObject*>(function), arguments);
        py::object result = function->implementation(call);
        return result ? result : py::none();
    });
}

// 'a'; 'a' and 'b'; 'a', 'b', and 'c' -- the interpreter's list of missing names.
py::str format_missing(const std::vector<PyObject*>& names) {
    std::vector<std::string> quoted;
    // repr supplies the quotes around each name.
    for (PyObject* name : names) quoted.push_back(std::string(py::repr(name)));
    std::string text;
    size_t count = quoted.size();
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) text += count == 2 ? " and " : (i + 1 == count ? ", and " : ", ");
        text += quoted[i];
    }
    return py::str(text);
}

PyObject* missing_arguments(FunctionObject* function, const std::vector<PyObject*>& names) {
    py::str listed = format_missing(names);
    PyErr_Format(PyExc_TypeError, "%U() missing %zd required positional argument%s: %U", function->qualname.ptr(),
                 static_cast<Py_ssize_t>(names.size()), names.size() == 1 ? "" : "s", listed.ptr());
    return nullptr;
}

PyObject* too_many_positional(FunctionObject* function, Py_ssize_t given) {
    Py_ssize_t count = function->parameter_count;
    Py_ssize_t defaults = function->defaults ? PyTuple_GET_SIZE(function->defaults.ptr()) : 0;
    if (defaults) {
        PyErr_Format(PyExc_TypeError, "%U() takes from %zd to %zd positional arguments but %zd %s given",
                     function->qualname.ptr(), count - defaults, count, given, given == 1 ? "was" : "were");
    } else {
        PyErr_Format(PyExc_TypeError, "%U() takes %zd positional argument%s but %zd %s given", function->qualname.ptr(),
                     count, count == 1 ? "" : "s", given, given == 1 ? "was" : "were");
    }
    return nullptr;
}

// From 3.13 the interpreter names the closest parameter of a mistyped keyword.
PyObject* unexpected_keyword(FunctionObject* function, PyObject* keyword) {
#if PY_VERSION_HEX >= 0x030D0000
    py::object suggestion = py::none();
    try {
        py::list candidates(function->parameters);
        suggestion = py::module_::import("_suggestions").attr("_generate_suggestions")(candidates, py::handle(keyword));
    } catch (py::error_already_set&) {
        // Only the hint is lost.
    }
    if (!suggestion.is_none()) {
        PyErr_Format(PyExc_TypeError, "%U() got an unexpected keyword argument '%S'. Did you mean '%S'?",
                     function->qualname.ptr(), keyword, suggestion.ptr());
        return nullptr;
    }
#endif
    PyErr_Format(PyExc_TypeError, "%U() got an unexpected keyword argument '%S'", function->qualname.ptr(), keyword);
    return nullptr;
}

Py_ssize_t parameter_index(FunctionObject* function, PyObject* keyword) {
    PyObject** names = &PyTuple_GET_ITEM(function->parameters.ptr(), 0);
    for (Py_ssize_t i = 0; i < function->parameter_count; ++i) {
        if (names[i] == keyword) return i;
    }
    for (Py_ssize_t i = 0; i < function->parameter_count; ++i) {
        int equal = PyObject_RichCompareBool(names[i], keyword, Py_EQ);
        if (equal < 0) return -2;
        if (equal) return i;
    }
    return -1;
}

// Binds arguments as the interpreter binds them for positional-or-keyword parameters:
// keywords first checked, then the positional count, then what is missing.
PyObject* bind_and_invoke(FunctionObject* function, PyObject* const* arguments, Py_ssize_t given,
                          PyObject* keyword_names) {
    Py_ssize_t count = function->parameter_count;
    std::vector<PyObject*> heap;
    PyObject* inline_slots[kInlineParameters];
    PyObject** slots = inline_slots;
    if (count > kInlineParameters) {
        heap.resize(static_cast<size_t>(count));
        slots = heap.data();
    }
    Py_ssize_t positional = given < count ? given : count;
    for (Py_ssize_t i = 0; i < count; ++i) slots[i] = i < positional ? arguments[i] : nullptr;

    Py_ssize_t keywords = keyword_names ? PyTuple_GET_SIZE(keyword_names) : 0;
    for (Py_ssize_t k = 0; k < keywords; ++k) {
        PyObject* keyword = PyTuple_GET_ITEM(keyword_names, k);
        if (!PyUnicode_Check(keyword)) {
            PyErr_Format(PyExc_TypeError, "%U() keywords must be strings", function->qualname.ptr());
            return nullptr;
        }
        Py_ssize_t index = parameter_index(function, keyword);
        if (index == -2) return nullptr;
        if (index < 0) return unexpected_keyword(function, keyword);
        if (slots[index]) {
            PyErr_Format(PyExc_TypeError, "%U() got multiple values for argument '%S'", function->qualname.ptr(),
                         keyword);
            return nullptr;
        }
        slots[index] = arguments[given + k];
    }
    if (given > count) return too_many_positional(function, given);

    // Held for the call: a default may be replaced while the implementation runs.
    py::object defaults = function->defaults;
    Py_ssize_t default_count = function->defaults ? PyTuple_GET_SIZE(function->defaults.ptr()) : 0;
    Py_ssize_t first_default = count - default_count;
    std::vector<PyObject*> missing;
    for (Py_ssize_t i = positional; i < count; ++i) {
        if (slots[i]) continue;
        if (i >= first_default) {
            slots[i] = PyTuple_GET_ITEM(function->defaults.ptr(), i - first_default);
        } else {
            missing.push_back(PyTuple_GET_ITEM(function->parameters.ptr(), i));
        }
    }
    if (!missing.empty()) return missing_arguments(function, missing);
    return invoke(function, slots);
}

PyObject* function_vectorcall(PyObject* callable, PyObject* const* arguments, size_t flags, PyObject* keyword_names) {
    FunctionObject* function = as_function(callable);
    Py_ssize_t given = PyVectorcall_NARGS(flags);
    bool no_keywords = !keyword_names || PyTuple_GET_SIZE(keyword_names) == 0;
    if (no_keywords && given == function->parameter_count) return invoke(function, arguments);
    return bind_and_invoke(function, arguments, given, no_keywords ? nullptr : keyword_names);
}

PyObject* function_descr_get(PyObject* self, PyObject* instance, PyObject*) {
    if (!instance || instance == Py_None) return py::reinterpret_borrow<py::object>(self).release().ptr();
    return PyMethod_New(self, instance);
}

PyObject* function_repr(PyObject* self) {
    return PyUnicode_FromFormat("<function %U at %p>", as_function(self)->qualname.ptr(), self);
}

int function_traverse(PyObject* self, visitproc visit, void* arg) {
    FunctionObject* function = as_function(self);
    Py_VISIT(function->name.ptr());
    Py_VISIT(function->qualname.ptr());
    Py_VISIT(function->module.ptr());
    Py_VISIT(function->doc.ptr());
    Py_VISIT(function->defaults.ptr());
    Py_VISIT(function->annotations.ptr());
    Py_VISIT(function->globals.ptr());
    Py_VISIT(function->dict.ptr());
    Py_VISIT(function->code.ptr());
    Py_VISIT(function->closure.ptr());
    Py_VISIT(function->parameters.ptr());
    return 0;
}

// Assigning stores the null before it drops the old reference, as Py_SETREF does: a finaliser
// run by that drop never sees a field it is freeing.
int function_clear(PyObject* self) {
    FunctionObject* function = as_function(self);
    function->name = py::object();
    function->qualname = py::object();
    function->module = py::object();
    function->doc = py::object();
    function->defaults = py::object();
    function->annotations = py::object();
    function->globals = py::object();
    function->dict = py::object();
    function->code = py::object();
    function->closure = py::object();
    function->parameters = py::object();
    return 0;
}

void function_dealloc(PyObject* self) {
    PyObject_GC_UnTrack(self);
    FunctionObject* function = as_function(self);
    if (function->weakreflist) PyObject_ClearWeakRefs(self);
    // Nothing can reach the function any more, so its handles may simply be destroyed.
    function->~FunctionObject();
    PyObject_GC_Del(self);
}

PyObject* get_text_field(const py::object& field) { return py::object(field).release().ptr(); }

int set_text_field(py::object& field, PyObject* value, const char* what) {
    if (!value || !PyUnicode_Check(value)) {
        PyErr_Format(PyExc_TypeError, "%s must be set to a string object", what);
        return -1;
    }
    field = py::reinterpret_borrow<py::object>(value);
    return 0;
}

PyObject* get_name(PyObject* self, void*) { return get_text_field(as_function(self)->name); }
int set_name(PyObject* self, PyObject* value, void*) {
    return set_text_field(as_function(self)->name, value, "__name__");
}
PyObject* get_qualname(PyObject* self, void*) { return get_text_field(as_function(self)->qualname); }
int set_qualname(PyObject* self, PyObject* value, void*) {
    return set_text_field(as_function(self)->qualname, value, "__qualname__");
}

PyObject* get_object_field(const py::object& field) {
    py::object value = field ? field : py::none();
    return value.release().ptr();
}

int set_object_field(py::object& field, PyObject* value) {
    field = value ? py::reinterpret_borrow<py::object>(value) : py::none();
    return 0;
}

PyObject* get_module(PyObject* self, void*) { return get_object_field(as_function(self)->module); }
int set_module(PyObject* self, PyObject* value, void*) { return set_object_field(as_function(self)->module, value); }
PyObject* get_doc(PyObject* self, void*) { return get_object_field(as_function(self)->doc); }
int set_doc(PyObject* self, PyObject* value, void*) { return set_object_field(as_function(self)->doc, value); }

PyObject* get_defaults(PyObject* self, void*) { return get_object_field(as_function(self)->defaults); }
int set_defaults(PyObject* self, PyObject* value, void*) {
    if (value == Py_None) value = nullptr;
    if (value && !PyTuple_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "__defaults__ must be set to a tuple object");
        return -1;
    }
    if (value && PyTuple_GET_SIZE(value) > as_function(self)->parameter_count) {
        PyErr_SetString(PyExc_ValueError, "more defaults than parameters");
        return -1;
    }
    as_function(self)->defaults = py::reinterpret_borrow<py::object>(value);
    return 0;
}

PyObject* get_kwdefaults(PyObject*, void*) { return py::none().release().ptr(); }

PyObject* get_annotations(PyObject* self, void*) { return get_object_field(as_function(self)->annotations); }
int set_annotations(PyObject* self, PyObject* value, void*) {
    if (!value || !PyDict_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "__annotations__ must be set to a dict object");
        return -1;
    }
    as_function(self)->annotations = py::reinterpret_borrow<py::object>(value);
    return 0;
}

PyObject* get_globals(PyObject* self, void*) { return get_object_field(as_function(self)->globals); }
PyObject* get_code(PyObject* self, void*) { return get_object_field(as_function(self)->code); }

// A null setter makes the attribute read-only, and the all-null entry ends the table.
PyGetSetDef function_getset[] = {
    {"__name__", get_name, set_name, nullptr, nullptr},
    {"__qualname__", get_qualname, set_qualname, nullptr, nullptr},
    {"__module__", get_module, set_module, nullptr, nullptr},
    {"__doc__", get_doc, set_doc, nullptr, nullptr},
    {"__defaults__", get_defaults, set_defaults, nullptr, nullptr},
    {"__kwdefaults__", get_kwdefaults, nullptr, nullptr, nullptr},
    {"__annotations__", get_annotations, set_annotations, nullptr, nullptr},
    {"__globals__", get_globals, nullptr, nullptr, nullptr},
    {"__code__", get_code, nullptr, nullptr, nullptr},
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyTypeObject FunctionType = [] {
    PyTypeObject type{};
    Py_SET_REFCNT(reinterpret_cast<PyObject*>(&type), 1);
    type.tp_name = "native_function";
    type.tp_basicsize = sizeof(FunctionObject);
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_METHOD_DESCRIPTOR | Py_TPFLAGS_HAVE_VECTORCALL;
    type.tp_dealloc = function_dealloc;
    type.tp_vectorcall_offset = offsetof(FunctionObject, vectorcall);
    type.tp_call = PyVectorcall_Call;
    type.tp_repr = function_repr;
    type.tp_traverse = function_traverse;
    type.tp_clear = function_clear;
    type.tp_weaklistoffset = offsetof(FunctionObject, weakreflist);
    type.tp_getset = function_getset;
    type.tp_descr_get = function_descr_get;
    type.tp_dictoffset = offsetof(FunctionObject, dict);
    return type;
}();

// A code object that is never run: it only tells inspect the parameters and the kind.
py::object describe_signature(py::str name, py::str qualname, py::handle module_name, py::tuple parameters,
                              bool coroutine) {
    std::string file = py::str(module_name);
    // The empty code object has no parameters; the module name serves as its file name, and
    // replace below adds the signature.
    PyCodeObject* empty = PyCode_NewEmpty(file.c_str(), std::string(name).c_str(), 1);
    if (!empty) throw py::error_already_set();
    py::object code = py::reinterpret_steal<py::object>(reinterpret_cast<PyObject*>(empty));
    // CO_COROUTINE is the flag by which inspect recognizes a coroutine function.
    int flags = CO_OPTIMIZED | CO_NEWLOCALS | (coroutine ? CO_COROUTINE : 0);
    py::ssize_t count = static_cast<py::ssize_t>(parameters.size());
#if PY_VERSION_HEX >= 0x030B0000
    // Argument and local counts must agree with the names: two parameters give 2 for both.
    // co_qualname exists only from Python 3.11, hence the separate branch.
    return code.attr("replace")(py::arg("co_argcount") = count, py::arg("co_nlocals") = count,
                                py::arg("co_varnames") = parameters, py::arg("co_flags") = flags,
                                py::arg("co_qualname") = qualname);
#else
    (void)qualname;
    return code.attr("replace")(py::arg("co_argcount") = count, py::arg("co_nlocals") = count,
                                py::arg("co_varnames") = parameters, py::arg("co_flags") = flags);
#endif
}

}  // namespace

// Both handles are borrowed from the function object and stay valid only as long as it holds them.
py::handle Call::globals() const { return as_function(function_)->globals; }
py::handle Call::closure() const { return as_function(function_)->closure; }

void ready_function_type() {
    if (PyType_Ready(&FunctionType) < 0) throw py::error_already_set();
}

py::dict annotations(std::initializer_list<std::pair<const char*, py::handle>> entries) {
    py::dict result;
    // Entries keep their order; a repeated name overwrites the earlier value.
    for (const auto& entry : entries) result[py::str(entry.first)] = entry.second;
    return result;
}

py::object make_function(const FunctionSpec& spec, py::handle globals, py::object closure) {
    py::str name(spec.name);
    py::str qualname(spec.qualname ? spec.qualname : spec.name);
    py::object module_name = py::reinterpret_borrow<py::dict>(globals)["__name__"];
    py::tuple parameters(spec.parameters.size());
    for (size_t i = 0; i < spec.parameters.size(); ++i) {
        PyObject* parameter = PyUnicode_InternFromString(spec.parameters[i]);
        if (!parameter) throw py::error_already_set();
        parameters[i] = py::reinterpret_steal<py::object>(parameter);
    }
    py::object code = describe_signature(name, qualname, module_name, parameters, spec.coroutine);
    py::object annotations = spec.annotations ? spec.annotations : py::dict();
    py::object doc = spec.doc ? py::object(py::str(spec.doc)) : py::object(py::none());

    FunctionObject* function = PyObject_GC_New(FunctionObject, &FunctionType);
    if (!function) throw py::error_already_set();
    function->vectorcall = function_vectorcall;
    new (&function->name) py::object(std::move(name));
    new (&function->qualname) py::object(std::move(qualname));
    new (&function->module) py::object(std::move(module_name));
    new (&function->doc) py::object(std::move(doc));
    new (&function->defaults) py::object(spec.defaults && !spec.defaults.is_none() ? spec.defaults : py::object());
    new (&function->annotations) py::object(std::move(annotations));
    new (&function->globals) py::object(py::reinterpret_borrow<py::object>(globals));
    new (&function->dict) py::object();
    new (&function->code) py::object(std::move(code));
    new (&function->closure) py::object(std::move(closure));
    new (&function->parameters) py::object(std::move(parameters));
    function->weakreflist = nullptr;
    function->implementation = spec.implementation;
    function->parameter_count = static_cast<Py_ssize_t>(spec.parameters.size());
    PyObject_GC_Track(function);
    return py::reinterpret_steal<py::object>(reinterpret_cast<PyObject*>(function));
}

}  // namespace native
