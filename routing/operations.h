// The operations of Pathmoor's four classes, one implementation per method.
#pragma once

#include "native/function.h"

namespace pathmoor {

// TWebRequest, TWebResponse, TWebActionItem
py::object request_record_init(native::Call& call);
py::object response_record_init(native::Call& call);
py::object action_item_init(native::Call& call);

// TWebModule
py::object web_module_init(native::Call& call);
py::object add_action(native::Call& call);
py::object register_class_actions(native::Call& call);
py::object dispatch(native::Call& call);

// The docstring of add_action.
extern const char* const kAddActionUsage;

}  // namespace pathmoor
