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
}  // namespace

py::object client_get(native::Call& call) {
    py::handle self = call.self();
    py::object url = request_url(self, call.arg(1));
    return guarded_request(self, [&] {
        py::object resp = send_get(self, url, call.arg(2));
        native::call_method(self, kHandleResponse, {resp});
        return native::getattr(resp, kText);
    }, exception_text);
}

py::object client_get_blob(native::Call& call) {
    py::handle self = call.self();
    py::object url = request_url(self, call.arg(1));
    auto empty = [](const py::object&) -> py::object { return py::bytes(); };
    return guarded_request(self, [&]() -> py::object {
        py::object resp = send_get(self, url, call.arg(2));
        native::call_method(self, kHandleResponse, {resp});
        if (native::truth(native::getattr(resp, kOk))) return native::getattr(resp, kContent);
        return py::bytes();
    }, empty);
}

py::object client_get_json(native::Call& call) {
    py::handle self = call.self();
    py::object url = request_url(self, call.arg(1));
    auto nothing = [](const py::object&) -> py::object { return py::none(); };
    return guarded_request(self, [&]() -> py::object {
        py::object resp = send_get(self, url, call.arg(2));
        native::call_method(self, kHandleResponse, {resp});
        // An empty or malformed body raises here, which makes the call a failure.
        if (native::truth(native::getattr(resp, kOk))) return native::call_method(resp, kJsonMethod);
        return py::none();
    }, nothing);
}

}  // namespace fetchwell
