// The names that the client's operations read and write on the instance, on its session and
// on the responses, interned once.
#pragma once

#include "native/names.h"

namespace fetchwell {

// Module globals.
inline const native::Name kRequests("requests");
inline const native::Name kJson("json");

// Instance attributes and operations.
inline const native::Name kSession("session");
inline const native::Name kBaseURL("ms_BaseURL");
inline const native::Name kLastResponseText("ms_LastResponseText");
inline const native::Name kLastSuccess("mb_LastSuccess");
inline const native::Name kLastStatusCode("mi_LastStatusCode");
inline const native::Name kDebug("mb_Debug");
inline const native::Name kTimeout("mi_Timeout");
inline const native::Name kOnResponse("OnResponse");
inline const native::Name kHandleResponse("_Internal_HandleResponse");
inline const native::Name kSetBrowserHeader("ZOP_SetBrowserHeader");

// Session and response.
inline const native::Name kGet("get");
inline const native::Name kPost("post");
inline const native::Name kStatusCode("status_code");
inline const native::Name kText("text");
inline const native::Name kOk("ok");
inline const native::Name kUrl("url");

// Texts.
inline const native::Text kSlash("/");

}  // namespace fetchwell
