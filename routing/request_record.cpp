// TWebRequest: one framework request as a handler sees it, with the fields of a JSON object
// or URL-encoded form body.
#include "native/calls.h"
#include "native/compare.h"
#include "native/errors.h"
#include "routing/names.h"
#include "routing/operations.h"

namespace pathmoor {

namespace {

const native::Name kInternalRequest("InternalRequest");
const native::Name kQueryFields("QueryFields");
const native::Name kContentFields("ContentFields");
const native::Name kUrl("url");
const native::Name kPath("path");
const native::Name kMethodOfRequest("method");
const native::Name kQueryParams("query_params");
const native::Name kHeaders("headers");
const native::Name kGet("get");
const native::Name kJson("json");
const native::Name kLoads("loads");
const native::Name kUrllib("urllib");
const native::Name kParse("parse");
const native::Name kParseQs("parse_qs");
const native::Name kDict("dict");
const native::Name kItems("items");
// Texts used on every request, interned once as the names are.
const native::Text kContentTypeHeader("content-type");
const native::Text kFormMediaType("application/x-www-form-urlencoded");
const native::Keywords kKeepBlankValues{"keep_blank_values"};

// The fields of the body by its content type; the JSON test comes first, so a JSON body
// that fails to parse is never retried as a form.
py::object body_fields(py::handle globals, py::handle content, py::handle content_type) {
    if (native::contains(content_type, kJsonMediaType)) {
        py::object parsed = native::call(native::getattr(native::lookup(globals, kJson), kLoads), {content});
        if (py::isinstance(parsed, native::lookup(globals, kDict))) return parsed;
        return py::dict();
    }
    if (native::contains(content_type, kFormMediaType)) {
        py::object parse = native::getattr(native::lookup(globals, kUrllib), kParse);
        py::object parsed =
            native::call(native::getattr(parse, kParseQs), {content}, kKeepBlankValues, {py::bool_(true)});
        py::dict fields;
        for (py::handle pair : native::call_method(parsed, kItems)) {
            py::tuple entry = py::reinterpret_borrow<py::object>(pair);
            fields[entry[0]] = entry[1][py::int_(0)];
        }
        return fields;
    }
    return py::dict();
}

}  // namespace

py::object request_record_init(native::Call& call) {
    py::handle self = call.self();
    py::handle request = call.arg(1);
    py::handle content = call.arg(2);
    native::setattr(self, kInternalRequest, request);
    native::setattr(self, kPathInfo, native::getattr(native::getattr(request, kUrl), kPath));
    native::setattr(self, kMethod, native::getattr(request, kMethodOfRequest));
    native::setattr(self, kQueryFields, native::getattr(request, kQueryParams));
    native::setattr(self, kContent, content);
    native::setattr(self, kContentFields, py::dict());
    if (!native::truth(content)) return py::none();

    // Outside the guard: a failing header look-up is the caller's error, not a parsing one.
    py::object content_type =
        native::call_method(native::getattr(request, kHeaders), kGet, {kContentTypeHeader, py::str("")});
    try {
        native::setattr(self, kContentFields, body_fields(call.globals(), content, content_type));
    } catch (py::error_already_set& error) {
        if (!error.matches(native::exceptions::Exception())) throw;
        native::setattr(self, kContentFields, py::dict());
    }
    return py::none();
}

}  // namespace pathmoor
