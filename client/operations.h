// The thirteen operations of CLASS_Fetchwell, one implementation per method.
#pragma once

#include "native/function.h"

namespace fetchwell {

// The client object.
py::object client_init(native::Call& call);
py::object client_set_base_url(native::Call& call);
py::object client_set_browser_header(native::Call& call);
py::object client_get_last_status(native::Call& call);
py::object client_is_success(native::Call& call);
py::object client_close(native::Call& call);

// Recording one response.
py::object client_handle_response(native::Call& call);

// Requests.
py::object client_get(native::Call& call);
py::object client_get_blob(native::Call& call);
py::object client_get_json(native::Call& call);
py::object client_post_json(native::Call& call);
py::object client_post_form(native::Call& call);
py::object client_post_blob(native::Call& call);

}  // namespace fetchwell
