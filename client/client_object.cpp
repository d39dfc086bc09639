// CLASS_Fetchwell's own state: construction, the base URL, the session's browser identity,
// the two status getters and closing.
#include "client/names.h"
#include "client/operations.h"

namespace fetchwell {

namespace {
const native::Name kSessionClass("Session");
const native::Name kHeaders("headers");
const native::Name kUpdate("update");
const native::Name kRstrip("rstrip");
const native::Name kClose("close");
const char* const kBrowserUserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/122.0.0.0 Safari/537.36";
}  // namespace

py::object client_init(native::Call& call) {
    py::handle self = call.self();
    py::object session_class = native::getattr(native::lookup(call.globals(), kRequests), kSessionClass);
    native::setattr(self, kSession, session_class());
    native::setattr(self, kBaseURL, py::str(""));
    native::setattr(self, kLastResponseText, py::str(""));
    native::setattr(self, kLastSuccess, py::bool_(false));
    native::setattr(self, kLastStatusCode, py::int_(0));
    native::setattr(self, kDebug, py::bool_(false));
    native::setattr(self, kTimeout, call.arg(1));
    native::setattr(self, kOnResponse, py::none());
    self.attr(kSetBrowserHeader)();
    return py::none();
}

py::object client_set_base_url(native::Call& call) {
    native::setattr(call.self(), kBaseURL, call.arg(1).attr(kRstrip)(kSlash.get()));
    return py::none();
}

py::object client_set_browser_header(native::Call& call) {
    py::dict browser;
    browser["User-Agent"] = kBrowserUserAgent;
    py::object headers = native::getattr(native::getattr(call.self(), kSession), kHeaders);
    headers.attr(kUpdate)(browser);
    return py::none();
}

// Reads the stored value and sends nothing; before the first request it is the 0 set at
// construction.
py::object client_get_last_status(native::Call& call) { return native::getattr(call.self(), kLastStatusCode); }

py::object client_is_success(native::Call& call) { return native::getattr(call.self(), kLastSuccess); }

py::object client_close(native::Call& call) {
    native::getattr(call.self(), kSession).attr(kClose)();
    return py::none();
}

}  // namespace fetchwell
