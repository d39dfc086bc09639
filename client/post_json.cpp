// CLASS_Fetchwell.ZOP_POST_JSON: the data as indented JSON text with CR LF line ends, sent
// with its own five headers (the caller's merged over them, dict.update-like) and, on
// failure, the failure's text left in ms_LastResponseText as well as returned.
#include "client/operations.h"
#include "client/request_steps.h"
#include "native/calls.h"
#include "native/compare.h"

namespace fetchwell {

namespace {
const native::Name kDumps("dumps");
const native::Name kReplace("replace");
const native::Name kEncode("encode");
const native::Name kUpdate("update");
// The texts of the body and the header set are interned once: no call builds them anew.
const native::Text kLineFeed("\n");
const native::Text kCrLf("\r\n");
const native::Text kUtf8("utf-8");
const native::Text kContentType("Content-Type");
const native::Text kAccept("Accept");
const native::Text kUserAgent("User-Agent");
const native::Text kContentLength("Content-Length");
const native::Text kConnection("Connection");
const native::Text kApplicationJson("application/json");
const native::Text kAnything("*/*");
const native::Text kCurl("curl/7.81.0");
const native::Text kKeepAlive("keep-alive");

// dumps(data, ensure_ascii=False, indent=2), line ends made CR LF, one more CR LF, UTF-8.
py::object json_payload(py::handle globals, py::handle data) {
    static const native::Keywords kDumpsKeywords("ensure_ascii", "indent");
    py::object dumps = native::getattr(native::lookup(globals, kJson), kDumps);
    py::object json_str = native::call(dumps, {data}, kDumpsKeywords, {py::bool_(false), py::int_(2)});
    py::object dos_json_str = native::call_method(json_str, kReplace, {kLineFeed, kCrLf});
    return native::call_method(dos_json_str + kCrLf.get(), kEncode, {kUtf8});
}
}  // namespace

py::object client_post_json(native::Call& call) {
    static const native::Keywords kPostKeywords("data", "headers", "timeout");
    py::handle self = call.self();
    py::handle caller_headers = call.arg(3);
    py::object url = request_url(self, call.arg(1));
    py::object payload = json_payload(call.globals(), call.arg(2));

    py::dict default_headers;
    default_headers[kContentType.get()] = kApplicationJson.get();
    default_headers[kAccept.get()] = kAnything.get();
    default_headers[kUserAgent.get()] = kCurl.get();
    // Counted once, here: a caller's own Content-Length replaces it below.
    default_headers[kContentLength.get()] = py::str(py::int_(py::len(payload)));
    default_headers[kConnection.get()] = kKeepAlive.get();
    // dict.update itself: a mapping through its keys, anything else as name-value pairs.
    if (native::truth(caller_headers)) native::call_method(default_headers, kUpdate, {caller_headers});

    // The failure's text is the result and the last response text alike.
    auto failure_text = [&](const py::object& exception) -> py::object {
        py::object text = py::str(exception);
        native::setattr(self, kLastResponseText, text);
        return text;
    };
    return guarded_request(self, failure_text, [&] {
        return native::getattr(send_post(self, url, kPostKeywords, payload, default_headers), kText);
    });
}

}  // namespace fetchwell
