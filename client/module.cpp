// Fetchwell: the module body binds requests, json, the three typing names and the client
// class, in that order. Defaults and declared types are evaluated here, once, from the
// names just bound, as a class statement evaluates them.
#include "client/names.h"
#include "client/operations.h"
#include "native/classes.h"
#include "native/imports.h"
#include "native/module.h"

namespace fetchwell {
namespace {

// Looked up by body once the module's own names are bound: the first three resolve to what it
// takes from typing, the other four to the builtins unless the module's globals hold the same
// name.
const native::Name kDict("Dict");
const native::Name kAny("Any");
const native::Name kOptional("Optional");
const native::Name kInt("int");
const native::Name kStr("str");
const native::Name kBytes("bytes");
const native::Name kBool("bool");

void body(py::module_ module) {
    py::object globals = module.attr("__dict__");
    module.attr("requests") = native::import(globals, "requests");
    module.attr("json") = native::import(globals, "json");
    native::bind_from(module, "typing", {"Dict", "Any", "Optional"});

    // Names as the class body would see them: the module's globals, then builtins.
    auto name = [&](const native::Name& global) { return native::lookup(globals, global); };
    py::object Dict = name(kDict);
    py::object Any = name(kAny);
    py::object Optional = name(kOptional);
    py::object str_type = name(kStr);
    py::object optional_dict = Optional[Dict];
    py::object text_to_any = Dict[py::make_tuple(str_type, Any)];
    py::object optional_text_to_text = Optional[Dict[py::make_tuple(str_type, str_type)]];
    py::object optional_text_to_any = Optional[Dict[py::make_tuple(str_type, Any)]];
    py::object response = name(kRequests).attr("Response");

    // The class tables keep one row per method, as a class statement lists its defs.
    // clang-format off
    module.attr("CLASS_Fetchwell") = native::make_class(globals, "CLASS_Fetchwell", {
        native::FunctionSpec("__init__", {"self", "timeout"}, client_init)
            .with_defaults(py::make_tuple(30))
            .with_annotations(native::annotations({{"timeout", name(kInt)}})),
        native::FunctionSpec("ZOP_SetBaseURL", {"self", "Pms_BaseURL"}, client_set_base_url)
            .with_annotations(native::annotations({{"Pms_BaseURL", str_type}})),
        native::FunctionSpec("_Internal_HandleResponse", {"self", "resp"}, client_handle_response)
            .with_annotations(native::annotations({{"resp", response}})),
        native::FunctionSpec("ZOP_GET", {"self", "Pms_API", "PmD_Params"}, client_get)
            .with_defaults(py::make_tuple(py::none()))
            .with_annotations(native::annotations(
                {{"Pms_API", str_type}, {"PmD_Params", optional_dict}, {"return", str_type}})),
        native::FunctionSpec("ZOP_POST_JSON", {"self", "Pms_API", "PmD_Data", "PmD_Headers"}, client_post_json)
            .with_defaults(py::make_tuple(py::none()))
            .with_annotations(native::annotations({{"Pms_API", str_type}, {"PmD_Data", text_to_any},
                                                   {"PmD_Headers", optional_text_to_text}, {"return", str_type}})),
        native::FunctionSpec("ZOP_POST_FORM", {"self", "Pms_API", "PmD_Fields", "PmD_Headers"}, client_post_form)
            .with_defaults(py::make_tuple(py::none()))
            .with_annotations(native::annotations({{"Pms_API", str_type}, {"PmD_Fields", text_to_any},
                                                   {"PmD_Headers", optional_text_to_text}, {"return", str_type}})),
        native::FunctionSpec("ZOP_POST_BLOB",
                             {"self", "Pms_API", "Pms_FieldName", "Pmb_Data", "Pms_FileName", "PmD_ExtraFields"},
                             client_post_blob)
            .with_defaults(py::make_tuple("upload.bin", py::none()))
            .with_annotations(native::annotations({{"Pms_API", str_type}, {"Pms_FieldName", str_type},
                                                   {"Pmb_Data", name(kBytes)}, {"Pms_FileName", str_type},
                                                   {"PmD_ExtraFields", optional_text_to_any}, {"return", str_type}})),
        native::FunctionSpec("ZOP_GET_BLOB", {"self", "Pms_API", "PmD_Params"}, client_get_blob)
            .with_defaults(py::make_tuple(py::none()))
            .with_annotations(native::annotations(
                {{"Pms_API", str_type}, {"PmD_Params", optional_text_to_any}, {"return", name(kBytes)}})),
        native::FunctionSpec("ZOP_GET_JSON", {"self", "Pms_API", "PmD_Params"}, client_get_json)
            .with_defaults(py::make_tuple(py::none()))
            .with_annotations(native::annotations(
                {{"Pms_API", str_type}, {"PmD_Params", optional_text_to_any}, {"return", optional_dict}})),
        native::FunctionSpec("ZOP_SetBrowserHeader", {"self"}, client_set_browser_header),
        native::FunctionSpec("ZOP_GetLastStatus", {"self"}, client_get_last_status)
            .with_annotations(native::annotations({{"return", name(kInt)}})),
        native::FunctionSpec("ZOP_IsSuccess", {"self"}, client_is_success)
            .with_annotations(native::annotations({{"return", name(kBool)}})),
        native::FunctionSpec("ZOP_Close", {"self"}, client_close),
    });
    // clang-format on
}

}  // namespace
}  // namespace fetchwell

NATIVE_MODULE(Fetchwell, fetchwell::body)
