// Pathmoor: the module body binds FastAPI's names, the typing names, urllib and json, then
// the four classes, in that order.
#include "native/classes.h"
#include "native/imports.h"
#include "native/module.h"
#include "native/names.h"
#include "routing/operations.h"

namespace pathmoor {
namespace {

// Resolved when the class definitions below run: Request and Callable come from the imports, while
// str is normally found in builtins.
const native::Name kRequest("Request");
const native::Name kCallable("Callable");
const native::Name kStr("str");

const char* const kRegisterClassActionsDoc = " 💡 神奇魔法：自動掃描類別實例裡所有打了標籤的 Method，並註冊進來 ";

// The imports must come first, because the annotations look up Request and Callable at once and
// would raise NameError if these were not yet bound.
void body(py::module_ module) {
    py::object globals = module.attr("__dict__");
    native::bind_from(module, "fastapi", {"FastAPI", "Request", "Response"});
    native::bind_from(module, "fastapi.responses", {"HTMLResponse"});
    native::bind_from(module, "typing", {"Callable", "List", "Optional"});
    // The import returns the top package, so `urllib` is the name bound and the submodule is
    // reached as `urllib.parse`.
    module.attr("urllib") = native::import(globals, "urllib.parse");
    module.attr("json") = native::import(globals, "json");

    // Defaults fill from the right: the single empty string belongs to content, and request stays
    // required.
    module.attr("TWebRequest") = native::make_class(globals, "TWebRequest", {
        {"__init__", {"self", "request", "content"}, request_record_init, py::make_tuple(""),
         native::annotations({{"request", native::lookup(globals, kRequest)}, {"content", native::lookup(globals, kStr)}})},
    });
    module.attr("TWebResponse") = native::make_class(globals, "TWebResponse", {
        {"__init__", {"self"}, response_record_init},
    });
    py::object str = native::lookup(globals, kStr);
    module.attr("TWebActionItem") = native::make_class(globals, "TWebActionItem", {
        {"__init__", {"self", "name", "path_info", "method", "on_action"}, action_item_init, {},
         native::annotations({{"name", str}, {"path_info", str}, {"method", str},
                              {"on_action", native::lookup(globals, kCallable)}})},
    });
    // Each class statement reads the names anew, as its def statements would.
    str = native::lookup(globals, kStr);
    // The fields of each entry are positional, so `{}` and nullptr hold the places of unused ones.
    // add_action's two defaults cover method ("GET") and func (None), leaving name and path
    // required. The final true marks `_dispatch` as a coroutine function, matching dispatch, which
    // returns a coroutine object instead of running the request.
    module.attr("TWebModule") = native::make_class(globals, "TWebModule", {
        {"__init__", {"self"}, web_module_init},
        {"add_action", {"self", "name", "path", "method", "func"}, add_action, py::make_tuple("GET", py::none()),
         native::annotations({{"name", str}, {"path", str}, {"method", str}, {"func", native::lookup(globals, kCallable)}}),
         kAddActionUsage},
        {"register_class_actions", {"self", "class_instance"}, register_class_actions, {}, {},
         kRegisterClassActionsDoc},
        {"_dispatch", {"self", "request"}, dispatch, {}, native::annotations({{"request", native::lookup(globals, kRequest)}}),
         nullptr, true},
    });
}

}  // namespace
}  // namespace pathmoor

// Stands outside the namespaces and expands to PyInit_Pathmoor; the name must match the one used
// to import the library, since the interpreter derives the entry point from it.
NATIVE_MODULE(Pathmoor, pathmoor::body)
