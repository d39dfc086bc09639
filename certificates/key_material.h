// The RSA key that every writer of "privkey.pem" makes, its PEM form, the signing request
// made from it, and the clock that dates a certificate.
#pragma once

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace sealforge {

// rsa.generate_private_key(public_exponent=65537, key_size=2048)
py::object generate_rsa_key(py::handle globals);

// key.private_bytes(...) in the traditional PKCS#1 PEM form, unencrypted.
py::object private_key_pem(py::handle globals, py::handle key);

// acme_crypto_util.make_csr(<key's PEM>, [domain]): the signing request for the one name.
py::object signing_request(py::handle globals, py::handle key, py::handle domain);

// datetime.datetime.now(datetime.timezone.utc)
py::object now_utc(py::handle datetime);

}  // namespace sealforge
