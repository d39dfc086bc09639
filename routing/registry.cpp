// TWebModule's registration: actions added directly, functions tagged by add_action's
// decorator, and the tagged attributes of an object found by a dir() scan.
#include "routing/names.h"
#include "routing/operations.h"

namespace pathmoor {

namespace {

const native::Name kWebAction("__web_action__");
const native::Name kDir("dir");
const native::Name kNameKey("name");
const native::Name kPathKey("path");
const native::Name kMethodKey("method");

// decorator(f): tags f with the name, path and method kept by the add_action call that
// made it; the method is upper-cased at each application, so a bad one fails only here.
py::object apply_tag(native::Call& call) {
    py::tuple kept = py::reinterpret_borrow<py::tuple>(call.closure());
    py::handle f = call.arg(0);
    py::dict tag;
    tag[kNameKey.get()] = kept[0];
    tag[kPathKey.get()] = kept[1];
    tag[kMethodKey.get()] = kept[2].attr(kUpper)();
    native::setattr(f, kWebAction, tag);
    return py::reinterpret_borrow<py::object>(f);
}

void append_action(py::handle self, py::handle item) { native::getattr(self, kActions).attr(kAppend)(item); }

}  // namespace

py::object web_module_init(native::Call& call) {
    native::setattr(call.self(), kActions, py::list());
    return py::none();
}

py::object add_action(native::Call& call) {
    py::handle name = call.arg(1);
    py::handle path = call.arg(2);
    py::handle method = call.arg(3);
    py::handle func = call.arg(4);
    if (func.is_none()) {
        py::dict annotations;
        annotations["f"] = native::lookup(call.globals(), kCallable);
        native::FunctionSpec decorator("decorator", {"f"}, apply_tag);
        decorator.with_annotations(annotations).with_qualname("TWebModule.add_action.<locals>.decorator");
        return native::make_function(decorator, call.globals(), py::make_tuple(name, path, method));
    }
    py::object item = native::lookup(call.globals(), kTWebActionItem)(name, path, method, func);
    append_action(call.self(), item);
    return item;
}

// Every name that dir() lists is read, so properties run; any error ends the scan and
// leaves the items appended so far in place.
py::object register_class_actions(native::Call& call) {
    py::handle class_instance = call.arg(1);
    py::object names = native::lookup(call.globals(), kDir)(class_instance);
    for (py::handle attribute_name : names) {
        py::object value = py::getattr(class_instance, attribute_name);
        if (!native::hasattr(value, kWebAction)) continue;
        py::object tag = native::getattr(value, kWebAction);
        py::object name = tag[kNameKey.get()];
        py::object path = tag[kPathKey.get()];
        py::object method = tag[kMethodKey.get()];
        py::object item = native::lookup(call.globals(), kTWebActionItem)(name, path, method, value);
        append_action(call.self(), item);
    }
    return py::none();
}

}  // namespace pathmoor
