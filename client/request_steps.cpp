/*
 * Builds the URL of a request and performs the GET call, reading the base URL, session and timeout
 * from the instance anew at each call.
 */
#include "client/request_steps.h"

#include "native/calls.h"
#include "native/format.h"

namespace fetchwell {

namespace {
const native::Name kLstrip("lstrip");
const native::Name kSlash("/");
}  // namespace

py::object request_url(py::handle self, py::handle path) {
    py::object base = native::format(native::getattr(self, kBaseURL));
    // Strips leading slashes only: "//v1/a/" becomes "v1/a/" and keeps its last one.
    py::object relative = native::format(native::call_method(path, kLstrip, {kSlash}));
    return native::concat({base, kSlash, relative});
}

py::object send_get(py::handle self, py::handle url, py::handle params) {
    static const native::Keywords kGetKeywords("params", "timeout");
    py::object get = native::getattr(native::getattr(self, kSession), kGet);
    return native::call(get, {url}, kGetKeywords, {params, native::getattr(self, kTimeout)});
}

}  // namespace fetchwell
