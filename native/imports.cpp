#include "native/imports.h"

namespace native {

namespace {

py::object dunder_import(py::handle globals, const char* name, py::handle fromlist) {
    PyObject* builtins = PyEval_GetBuiltins();
    // PyDict_GetItemString suppresses its own errors, so a failed look-up also ends in the
    // ImportError below.
    PyObject* import_function = builtins ? PyDict_GetItemString(builtins, "__import__") : nullptr;
    if (!import_function) {
        PyErr_SetString(PyExc_ImportError, "__import__ not found");
        throw py::error_already_set();
    }
    // The dict only lends the function; a reference of our own keeps it alive if the import
    // rebinds `__import__`.
    py::object function = py::reinterpret_borrow<py::object>(import_function);
    // Level 0 makes the import absolute. With a non-empty from-list a dotted name yields the
    // submodule itself, which take_from needs.
    return function(py::str(name), globals, py::none(), fromlist, 0);
}

// The interpreter's from-import rule: the attribute, else the submodule already imported
// under package.name, else ImportError.
py::object take_from(py::handle package, const char* name) {
    PyObject* value = PyObject_GetAttrString(package.ptr(), name);
    if (value) return py::reinterpret_steal<py::object>(value);
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::error_already_set();
    PyErr_Clear();

    py::object package_name = package.attr("__name__");
    py::str full_name = py::str("{}.{}").format(package_name, name);
    PyObject* modules = PyImport_GetModuleDict();
    PyObject* submodule = PyDict_GetItemWithError(modules, full_name.ptr());
    if (submodule) return py::reinterpret_borrow<py::object>(submodule);
    if (PyErr_Occurred()) throw py::error_already_set();

    py::object location = py::getattr(package, "__file__", py::none());
    py::str message = location.is_none()
                          ? py::str("cannot import name '{}' from '{}' (unknown location)").format(name, package_name)
                          : py::str("cannot import name '{}' from '{}' ({})").format(name, package_name, location);
    PyErr_SetImportError(message.ptr(), package_name.ptr(), location.ptr());
    throw py::error_already_set();
}

}  // namespace

py::object import(py::handle globals, const char* name) { return dunder_import(globals, name, py::none()); }

std::vector<py::object> import_from(py::handle globals, const char* package, std::initializer_list<const char*> names) {
    py::tuple fromlist(names.size());
    size_t index = 0;
    for (const char* name : names) fromlist[index++] = py::str(name);
    py::object imported = dunder_import(globals, package, fromlist);
    std::vector<py::object> values;
    values.reserve(names.size());
    for (const char* name : names) values.push_back(take_from(imported, name));
    return values;
}

void bind_from(py::module_ module, const char* package, std::initializer_list<const char*> names) {
    // A missing name throws here, before any attribute is set on the module.
    std::vector<py::object> values = import_from(module.attr("__dict__"), package, names);
    size_t index = 0;
    for (const char* name : names) module.attr(name) = values[index++];
}

}  // namespace native
