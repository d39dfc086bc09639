#include "client/request_steps.h"

#include "native/calls.h"
#include "native/format.h"

namespace fetchwell {

namespace {
const native::Name kLstrip("lstrip");
}  // namespace

py::object request_url(py::handle self, py::handle path) {
    py::object base = native::format(native::getattr(self, kBaseURL));
    // Strips leading slashes only: "//v1/a/" becomes "v1/a/" and keeps its last one.
    py::object relative = native::format(native::call_method(path, kLstrip, {kSlash}));
    return native::concat({base, kSlash, relative});
}

namespace {
py::object recorded(py::handle self, py::object resp) {
    native::call_method(self, kHandleResponse, {resp});
    return resp;
}
}  // namespace

py::object send_get(py::handle self, py::handle url, py::handle params) {
    static const native::Keywords kGetKeywords("params", "timeout");
    py::object get = native::getattr(native::getattr(self, kSession), kGet);
    return recorded(self, native::call(get, {url}, kGetKeywords, {params, native::getattr(self, kTimeout)}));
}

py::object send_post(py::handle self, py::handle url, const native::Keywords<3>& keywords, py::handle first,
                     py::handle second) {
    py::object post = native::getattr(native::getattr(self, kSession), kPost);
    return recorded(self, native::call(post, {url}, keywords, {first, second, native::getattr(self, kTimeout)}));
}

}  // namespace fetchwell
