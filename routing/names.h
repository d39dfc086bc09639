// Attribute names of the records and the module names that several operations read.
#pragma once

#include "native/names.h"

namespace pathmoor {

inline const native::Name kPathInfo("PathInfo");
inline const native::Name kMethod("Method");
inline const native::Name kContent("Content");
inline const native::Name kContentType("ContentType");
inline const native::Name kStatusCode("StatusCode");
inline const native::Name kOnAction("OnAction");
inline const native::Name kActions("Actions");
inline const native::Name kAppend("append");
inline const native::Name kUpper("upper");
inline const native::Name kTWebRequest("TWebRequest");
inline const native::Name kTWebResponse("TWebResponse");
inline const native::Name kTWebActionItem("TWebActionItem");
inline const native::Name kCallable("Callable");

// Media types that every request's records and answers use, made once.
inline const native::Text kHtmlMediaType("text/html");
inline const native::Text kJsonMediaType("application/json");

}  // namespace pathmoor
