// The operations of Sealforge's three classes, one implementation per method; the setters
// that store their argument as it is are native::store_argument.
#pragma once

#include "native/function.h"

namespace sealforge {

// CLASS_SelfSignSSL
py::object self_signed_init(native::Call& call);
py::object self_signed_generate(native::Call& call);

// CLASS_ACME_SSL
py::object acme_init(native::Call& call);
py::object acme_generate_key(native::Call& call);
py::object acme_initiate_challenge(native::Call& call);
py::object acme_finalize_certificate(native::Call& call);
py::object acme_check_and_renew(native::Call& call);

// CLASS_Sealforge
py::object facade_init(native::Call& call);
py::object facade_set_domain_or_ip(native::Call& call);
py::object facade_set_output_path(native::Call& call);
py::object facade_generate(native::Call& call);

}  // namespace sealforge
