// CLASS_ACME_SSL phase 2: the certificate key, the signing request and the issued chain.
#include "certificates/operations.h"
#include "native/errors.h"

namespace sealforge {

py::object acme_finalize_certificate(native::Call&) {
    native::raise(native::exceptions::NotImplementedError(), "ACME phase 2 is not available yet");
}

}  // namespace sealforge
