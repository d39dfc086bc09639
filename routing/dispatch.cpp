// TWebModule._dispatch: awaits the request body, then routes to the first action with the
// request's path and method, without suspending again.
#include "native/calls.h"
#include "native/compare.h"
#include "native/coroutine.h"
#include "native/first_item.h"
#include "native/instance_attribute.h"
#include "routing/names.h"
#include "routing/operations.h"

namespace pathmoor {

namespace {

const native::Name kBody("body");
const native::Name kDecode("decode");
const native::Name kResponse("Response");
const native::Keywords kBodyText{"content"};
const native::Keywords kHandlerAnswer{"content", "media_type", "status_code"};
const native::Keywords kFixedAnswer{"content", "status_code", "media_type"};
const native::Text kMethodNotAllowed("{\"error\": \"Method Not Allowed\"}");
const native::Text kNotFound("<h1>404 Not Found</h1>");
// Compared at each step of the walk, read straight from the item's dict when nothing else
// can answer for the name.
const native::InstanceAttribute kItemPathInfo(kPathInfo);
const native::InstanceAttribute kItemMethod(kMethod);

// The coroutine's captured objects.
enum Captured { kSelf, kRequest, kGlobals };

// The first action with this path whose method also matches; null when none. The item's
// attribute stands on the left of each comparison, and the method is compared only for
// an equal path.
py::object first_action(py::handle actions, py::handle path, py::handle method) {
    return native::first_item(
        actions, [&](py::handle item) { return kItemPathInfo.equal(item, path) && kItemMethod.equal(item, method); });
}

bool any_action_has_path(py::handle actions, py::handle path) {
    return bool(native::first_item(actions, [&](py::handle item) { return kItemPathInfo.equal(item, path); }));
}

py::object route(const py::tuple& state, py::object body) {
    py::object self = state[kSelf];
    py::object globals = state[kGlobals];
    py::object text = native::call_method(body, kDecode);
    py::object req = native::call(native::lookup(globals, kTWebRequest), {state[kRequest]}, kBodyText, {text});
    py::object res = native::call(native::lookup(globals, kTWebResponse));
    py::object path = native::getattr(req, kPathInfo);
    py::object method = native::getattr(req, kMethod);

    py::object item = first_action(native::getattr(self, kActions), path, method);
    if (item && native::truth(native::getattr(item, kOnAction))) {
        native::call(native::getattr(item, kOnAction), {py::none(), req, res});
        py::object content = native::getattr(res, kContent);
        py::object content_type = native::getattr(res, kContentType);
        py::object status_code = native::getattr(res, kStatusCode);
        return native::call(native::lookup(globals, kResponse), {}, kHandlerAnswer,
                            {content, content_type, status_code});
    }
    if (any_action_has_path(native::getattr(self, kActions), path)) {
        return native::call(native::lookup(globals, kResponse), {}, kFixedAnswer,
                            {kMethodNotAllowed, py::int_(405), kJsonMediaType});
    }
    return native::call(native::lookup(globals, kResponse), {}, kFixedAnswer,
                        {kNotFound, py::int_(404), kHtmlMediaType});
}

// The body is the only await: request.body() is called at the first send, as the first
// statement of a coroutine body would be.
py::object read_body(const py::tuple& state) { return native::call_method(state[kRequest], kBody); }

}  // namespace

py::object dispatch(native::Call& call) {
    return native::make_coroutine(call, py::make_tuple(call.self(), call.arg(1), call.globals()), read_body, route);
}

}  // namespace pathmoor
