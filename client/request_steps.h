// The steps that the six request operations share: the URL, the session's GET and POST calls
// with the response recorded, and the guarded block that turns an Exception into the
// operation's fallback.
#pragma once

#include <pybind11/pybind11.h>

#include "client/names.h"
#include "native/calls.h"
#include "native/errors.h"
#include "native/names.h"

namespace py = pybind11;

namespace fetchwell {

// ms_BaseURL, "/", then the path without its leading "/"s, as f"{base}/{path.lstrip('/')}".
py::object request_url(py::handle self, py::handle path);

// self.session.get(url, params=params, timeout=self.mi_Timeout), the response recorded by
// self._Internal_HandleResponse before it is returned.
py::object send_get(py::handle self, py::handle url, py::handle params);

// self.session.post(url, <keyword 0>=first, <keyword 1>=second, timeout=self.mi_Timeout),
// the response recorded as send_get records it.
py::object send_post(py::handle self, py::handle url, const native::Keywords<3>& keywords, py::handle first,
                     py::handle second);

// Runs the request's guarded steps. An Exception from them (not a KeyboardInterrupt or
// SystemExit) marks the call failed, and fallback(exception) gives the result instead.
template <class Fallback, class Steps>
py::object guarded_request(py::handle self, Fallback&& fallback, Steps&& steps) {
    try {
        return steps();
    } catch (py::error_already_set& error) {
        if (!error.matches(native::exceptions::Exception())) throw;
        native::setattr(self, kLastSuccess, py::bool_(false));
        return fallback(error.value());
    }
}

// The text requests' fallback: str(exception).
inline py::object exception_text(const py::object& exception) { return py::str(exception); }

}  // namespace fetchwell
