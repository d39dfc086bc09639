// CLASS_Fetchwell.ZOP_POST_FORM and ZOP_POST_BLOB: form fields, or one file part with plain
// fields beside it; the session encodes both bodies.
#include "client/operations.h"
#include "client/request_steps.h"
#include "native/calls.h"

namespace fetchwell {

py::object client_post_form(native::Call& call) {
    static const native::Keywords kPostKeywords("data", "headers", "timeout");
    py::handle self = call.self();
    py::object url = request_url(self, call.arg(1));
    return guarded_request(self, exception_text, [&] {
        return native::getattr(send_post(self, url, kPostKeywords, call.arg(2), call.arg(3)), kText);
    });
}

py::object client_post_blob(native::Call& call) {
    static const native::Keywords kPostKeywords("files", "data", "timeout");
    py::handle self = call.self();
    py::object url = request_url(self, call.arg(1));
    // {field name: (file name, content)}: no content type of the part's own.
    py::dict files;
    files[call.arg(2)] = py::make_tuple(call.arg(4), call.arg(3));
    return guarded_request(self, exception_text, [&] {
        return native::getattr(send_post(self, url, kPostKeywords, files, call.arg(5)), kText);
    });
}

}  // namespace fetchwell
