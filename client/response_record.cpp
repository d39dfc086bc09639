// CLASS_Fetchwell._Internal_HandleResponse: the last-call attributes from one response, the
// debug status line, then the application's callback, whose Exceptions never reach the
// request that received the response.
#include "client/names.h"
#include "client/operations.h"
#include "native/calls.h"
#include "native/compare.h"
#include "native/errors.h"
#include "native/format.h"

namespace fetchwell {

py::object client_handle_response(native::Call& call) {
    py::handle self = call.self();
    py::handle resp = call.arg(1);
    // Each value is stored as soon as it is read: a failed read keeps what came before it.
    native::setattr(self, kLastStatusCode, native::getattr(resp, kStatusCode));
    native::setattr(self, kLastResponseText, native::getattr(resp, kText));
    native::setattr(self, kLastSuccess, native::getattr(resp, kOk));

    if (native::truth(native::getattr(self, kDebug))) {
        py::object status = native::format(native::getattr(resp, kStatusCode));
        py::object url = native::format(native::getattr(resp, kUrl));
        native::print(call.globals(), native::concat({py::str("DEBUG [Status: "), status, py::str("] URL: "), url}));
    }

    // Only None means "no callback": any other value is called, and failing to call it is
    // one more swallowed error.
    if (native::getattr(self, kOnResponse).is_none()) return py::none();
    try {
        py::object callback = native::getattr(self, kOnResponse);
        py::object status = native::getattr(resp, kStatusCode);
        py::object text = native::getattr(resp, kText);
        native::call(callback, {self, status, text});
    } catch (py::error_already_set& error) {
        if (!error.matches(native::exceptions::Exception())) throw;
        // The callback may have switched debugging off before it failed.
        if (native::truth(native::getattr(self, kDebug))) {
            native::print(call.globals(), native::concat({py::str("DEBUG [Event Error]: "), py::str(error.value())}));
        }
    }
    return py::none();
}

}  // namespace fetchwell
