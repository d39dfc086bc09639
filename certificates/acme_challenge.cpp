// CLASS_ACME_SSL phase 1: a fresh account, an order for the domain and its HTTP-01 challenge.
#include "certificates/operations.h"
#include "native/errors.h"

namespace sealforge {

py::object acme_initiate_challenge(native::Call&) {
    native::raise(native::exceptions::NotImplementedError(), "ACME phase 1 is not available yet");
}

}  // namespace sealforge
