/*
 * Makes fresh 2048-bit RSA keys and serialises them as PEM through the cryptography modules bound
 * in the caller's globals, so signing requests, certificates and key files all use one kind of
 * key.
 */
#include "certificates/key_material.h"

#include "certificates/names.h"
#include "native/names.h"

namespace sealforge {

namespace {
const native::Name kRsa("rsa");
}  // namespace

py::object generate_rsa_key(py::handle globals) {
    return native::lookup(globals, kRsa).attr("generate_private_key")(py::arg("public_exponent") = 65537,
                                                                      py::arg("key_size") = 2048);
}

py::object private_key_pem(py::handle globals, py::handle key) {
    py::object serialization = native::lookup(globals, kSerialization);
    // private_bytes returns bytes, not text, so the key files are written with Mode::bytes.
    return key.attr("private_bytes")(
        py::arg("encoding") = serialization.attr("Encoding").attr("PEM"),
        py::arg("format") = serialization.attr("PrivateFormat").attr("TraditionalOpenSSL"),
        py::arg("encryption_algorithm") = serialization.attr("NoEncryption")());
}

}  // namespace sealforge
