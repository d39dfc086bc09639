/*
 * Builds Python classes at run time by filling a namespace and calling the metaclass with it. Both
 * functions take __module__ from the globals' __name__ and add methods or members in the order
 * given.
 */
#include "native/classes.h"

#include <string>

namespace native {

py::object make_class(py::handle globals, const char* name, const std::vector<FunctionSpec>& methods) {
    py::object module_name = py::reinterpret_borrow<py::dict>(globals)["__name__"];
    py::dict namespace_;
    namespace_["__module__"] = module_name;
    namespace_["__qualname__"] = py::str(name);
    for (const FunctionSpec& method : methods) {
        std::string qualname = method.qualname ? method.qualname : std::string(name) + "." + method.name;
        FunctionSpec qualified = method;
        // Points into the local string, which lasts only until this iteration ends; working on a
        // copy leaves the caller's spec untouched.
        qualified.qualname = qualname.c_str();
        namespace_[method.name] = make_function(qualified, globals);
    }
    py::handle type = reinterpret_cast<PyObject*>(&PyType_Type);
    // With an empty tuple of bases the class derives from object alone.
    return type(py::str(name), py::tuple(), namespace_);
}

py::object make_enum(py::handle globals, const char* name, py::handle base,
                     const std::vector<std::pair<const char*, py::object>>& members) {
    py::object module_name = py::reinterpret_borrow<py::dict>(globals)["__name__"];
    py::handle metaclass = reinterpret_cast<PyObject*>(Py_TYPE(base.ptr()));
    py::tuple bases = py::make_tuple(base);
    py::str class_name(name);
    // For an enum base this is the special mapping that records members as they are assigned; a
    // plain dict would not do.
    py::object namespace_ = metaclass.attr("__prepare__")(class_name, bases);
    namespace_["__module__"] = module_name;
    namespace_["__qualname__"] = class_name;
    for (const auto& member : members) namespace_[py::str(member.first)] = member.second;
    return metaclass(class_name, bases, namespace_);
}

}  // namespace native
