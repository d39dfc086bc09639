// Pathmoor: the module body binds FastAPI's names, the typing names, urllib and json, then
// the four classes, in that order.
#include "native/classes.h"
#include "native/imports.h"
#include "native/module.h"
#include "native/names.h"
#include "routing/names.h"
#include "routing/operations.h"

namespace pathmoor {
namespace {

const native::Name kRequest("Request");
const native::Name kStr("str");

const char* const kRegisterClassActionsDoc = " 💡 神奇魔法：自動掃描類別實例裡所有打了標籤的 Method，並註冊進來 ";

void body(py::module_ module) {
    py::object globals = module.attr("__dict__");
    native::bind_from(module, "fastapi", {"FastAPI", "Request", "Response"});
    native::bind_from(module, "fastapi.responses", {"HTMLResponse"});
    native::bind_from(module, "typing", {"Callable", "List", "Optional"});
    module.attr("urllib") = native::import(globals, "urllib.parse");
    module.attr("json") = native::import(globals, "json");

    // The class tables keep one row per method, as a class statement lists its defs.
    // clang-format off
    module.attr("TWebRequest") = native::make_class(globals, "TWebRequest", {
        native::FunctionSpec("__init__", {"self", "request", "content"}, request_record_init)
            .with_defaults(py::make_tuple(""))
            .with_annotations(native::annotations(
                {{"request", native::lookup(globals, kRequest)}, {"content", native::lookup(globals, kStr)}})),
    });
    module.attr("TWebResponse") = native::make_class(globals, "TWebResponse", {
        native::FunctionSpec("__init__", {"self"}, response_record_init),
    });
    py::object str = native::lookup(globals, kStr);
    module.attr("TWebActionItem") = native::make_class(globals, "TWebActionItem", {
        native::FunctionSpec("__init__", {"self", "name", "path_info", "method", "on_action"}, action_item_init)
            .with_annotations(native::annotations({{"name", str}, {"path_info", str}, {"method", str},
                                                   {"on_action", native::lookup(globals, kCallable)}})),
    });
    // Each class statement reads the names anew, as its def statements would.
    str = native::lookup(globals, kStr);
    module.attr("TWebModule") = native::make_class(globals, "TWebModule", {
        native::FunctionSpec("__init__", {"self"}, web_module_init),
        native::FunctionSpec("add_action", {"self", "name", "path", "method", "func"}, add_action)
            .with_defaults(py::make_tuple("GET", py::none()))
            .with_annotations(native::annotations({{"name", str}, {"path", str}, {"method", str},
                                                   {"func", native::lookup(globals, kCallable)}}))
            .with_doc(kAddActionUsage),
        native::FunctionSpec("register_class_actions", {"self", "class_instance"}, register_class_actions)
            .with_doc(kRegisterClassActionsDoc),
        native::FunctionSpec("_dispatch", {"self", "request"}, dispatch)
            .with_annotations(native::annotations({{"request", native::lookup(globals, kRequest)}}))
            .as_coroutine(),
    });
    // clang-format on
}

}  // namespace
}  // namespace pathmoor

// Stands outside the namespaces and expands to PyInit_Pathmoor; the name must match the one used
// to import the library, since the interpreter derives the entry point from it.
NATIVE_MODULE(Pathmoor, pathmoor::body)
