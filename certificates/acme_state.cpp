// CLASS_ACME_SSL's state: the constructor with the directory table, and the certificate key
// that phase 2 writes first.
#include "certificates/key_material.h"
#include "certificates/names.h"
#include "certificates/operations.h"
#include "certificates/pem_files.h"
#include "native/names.h"

namespace sealforge {

// Only phase 1 sets client, order and http_chall, so a newly built object lacks them and phase 2
// stops at its read of client.
py::object acme_init(native::Call& call) {
    py::handle self = call.self();
    py::object providers = native::lookup(call.globals(), kProviderEnum);
    native::setattr(self, kOutputPath, py::str("./ssl"));
    native::setattr(self, kDomain, py::str(""));
    native::setattr(self, kEmail, py::str(SEALFORGE_DEFAULT_EMAIL));
    native::setattr(self, kProvider, providers.attr("SSL_LETS_ENCRYPT"));
    native::setattr(self, kChallengeToken, py::str(""));
    native::setattr(self, kChallengeContent, py::str(""));
    // Keyed by the enumeration's members, because phase 1 indexes the table with me_Provider
    // itself. SSL_SELF_SIGN has no entry, so that provider ends in a KeyError there.
    py::dict directories;
    directories[providers.attr("SSL_LETS_ENCRYPT")] = py::str(SEALFORGE_LETS_ENCRYPT_DIRECTORY);
    directories[providers.attr("SSL_ZEROSSL")] = py::str(SEALFORGE_ZEROSSL_DIRECTORY);
    directories[providers.attr("SSL_BUYPASS")] = py::str(SEALFORGE_BUYPASS_DIRECTORY);
    directories[providers.attr("SSL_GOOGLE")] = py::str(SEALFORGE_GOOGLE_DIRECTORY);
    native::setattr(self, kAcmeURL, directories);
    return py::none();
}

// A new certificate key, written to "privkey.pem" and returned.
py::object acme_generate_key(native::Call& call) {
    py::handle globals = call.globals();
    py::object key = generate_rsa_key(globals);
    py::object key_path = join(native::getattr(call.self(), kOutputPath), "privkey.pem");
    // The bytes go to a staging file first, so a failed write leaves the current "privkey.pem" as
    // it was until commit() replaces it.
    StagedFile key_file(globals, key_path, private_key_pem(globals, key), Mode::bytes, Secrecy::private_file);
    key_file.commit();
    // Phase 2 builds its signing request from this object, so the request matches the file without
    // reading it back.
    return key;
}

}  // namespace sealforge
