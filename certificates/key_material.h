// The RSA key that every writer of "privkey.pem" makes, and its PEM form.
#pragma once

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace sealforge {

// rsa.generate_private_key(public_exponent=65537, key_size=2048)
py::object generate_rsa_key(py::handle globals);

// key.private_bytes(...) in the traditional PKCS#1 PEM form, unencrypted.
py::object private_key_pem(py::handle globals, py::handle key);

}  // namespace sealforge
