// TWebResponse and TWebActionItem: the answer a handler fills in and one registered action.
#include "routing/names.h"
#include "routing/operations.h"

namespace pathmoor {

namespace {
const native::Name kName("Name");
}  // namespace

py::object response_record_init(native::Call& call) {
    native::setattr(call.self(), kContent, py::str(""));
    native::setattr(call.self(), kContentType, kHtmlMediaType);
    native::setattr(call.self(), kStatusCode, py::int_(200));
    return py::none();
}

// The method word is upper-cased through the given object's own upper(), so a str subclass
// or any object with an upper method decides for itself.
py::object action_item_init(native::Call& call) {
    py::handle self = call.self();
    native::setattr(self, kName, call.arg(1));
    native::setattr(self, kPathInfo, call.arg(2));
    native::setattr(self, kMethod, call.arg(3).attr(kUpper)());
    native::setattr(self, kOnAction, call.arg(4));
    return py::none();
}

}  // namespace pathmoor
