/*
 * Makes RSA keys and turns them into PEM text and signing requests, using the Python packages
 * bound in the module's globals. The signing request passes through the PEM form, so both phases
 * of the ACME flow share one serialisation.
 */
#include "certificates/key_material.h"

#include "certificates/names.h"
#include "native/names.h"

namespace sealforge {

namespace {
const native::Name kRsa("rsa");
}  // namespace

py::object generate_rsa_key(py::handle globals) {
    return native::lookup(globals, kRsa)
        .attr("generate_private_key")(py::arg("public_exponent") = 65537, py::arg("key_size") = 2048);
}

py::object private_key_pem(py::handle globals, py::handle key) {
    py::object serialization = native::lookup(globals, kSerialization);
    // Unencrypted, since make_csr takes the PEM without a password.
    return key.attr("private_bytes")(py::arg("encoding") = serialization.attr("Encoding").attr("PEM"),
                                     py::arg("format") = serialization.attr("PrivateFormat").attr("TraditionalOpenSSL"),
                                     py::arg("encryption_algorithm") = serialization.attr("NoEncryption")());
}

py::object signing_request(py::handle globals, py::handle key, py::handle domain) {
    // make_csr expects a list of names, even for one.
    py::list names;
    names.append(domain);
    return native::lookup(globals, kAcmeCryptoUtil).attr("make_csr")(private_key_pem(globals, key), names);
}

py::object now_utc(py::handle datetime) {
    // Aware, because Python refuses to subtract naive and aware times.
    return datetime.attr("datetime").attr("now")(datetime.attr("timezone").attr("utc"));
}

}  // namespace sealforge
