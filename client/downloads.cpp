// CLASS_Fetchwell.ZOP_GET, ZOP_GET_BLOB and ZOP_GET_JSON: one GET each. ZOP_GET answers with
// whatever body arrives; the two payload downloads only with a successful one.
#include "client/operations.h"
#include "client/request_steps.h"
#include "native/calls.h"
#include "native/compare.h"

namespace fetchwell {

namespace {
const native::Name kContent("content");
const native::Name kJsonMethod("json");

// A download answers with payload(resp) only for a successful response; any other response,
// or a failure, gives empty() instead.
template <class Empty, class Payload>
py::object download(native::Call& call, Empty&& empty, Payload&& payload) {
    py::handle self = call.self();
    py::object url = request_url(self, call.arg(1));
    auto nothing = [&](const py::object&) { return empty(); };
    return guarded_request(self, nothing, [&]() -> py::object {
        py::object resp = send_get(self, url, call.arg(2));
        if (native::truth(native::getattr(resp, kOk))) return payload(resp);
        return empty();
    });
}
}  // namespace

py::object client_get(native::Call& call) {
    py::handle self = call.self();
    py::object url = request_url(self, call.arg(1));
    return guarded_request(self, exception_text,
                           [&] { return native::getattr(send_get(self, url, call.arg(2)), kText); });
}

py::object client_get_blob(native::Call& call) {
    auto nothing = [] { return py::bytes(); };
    auto content = [](py::handle resp) { return native::getattr(resp, kContent); };
    return download(call, nothing, content);
}

// An empty or malformed body makes json() raise, which makes the call a failure.
py::object client_get_json(native::Call& call) {
    auto nothing = [] { return py::none(); };
    auto parsed = [](py::handle resp) { return native::call_method(resp, kJsonMethod); };
    return download(call, nothing, parsed);
}

}  // namespace fetchwell
