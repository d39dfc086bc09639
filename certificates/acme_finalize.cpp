// CLASS_ACME_SSL phase 2: the certificate key, the signing request and the issued chain.
#include "certificates/key_material.h"
#include "certificates/names.h"
#include "certificates/operations.h"
#include "certificates/pem_files.h"
#include "native/format.h"
#include "native/names.h"

namespace sealforge {

namespace {
const native::Name kGenerateKey("_ZOP_GenerateKey");
}  // namespace

// Writes a new certificate key, answers the challenge of phase 1, has the order finalised
// with a request for that key and writes the issued chain beside it.
py::object acme_finalize_certificate(native::Call& call) {
    py::handle self = call.self();
    py::handle globals = call.globals();

    // A failure after the new key is written puts the previous key entry back, so the
    // directory keeps the pair that a running server may still load. It is kept aside before
    // _ZOP_GenerateKey, which replaces it; leftovers of a killed generation go first.
    py::object key_path = join(native::getattr(self, kOutputPath), "privkey.pem");
    remove_leftovers(key_path);
    FileRollback previous_key(key_path);
    py::object p_key = self.attr(kGenerateKey)();
    py::object csr_pem = signing_request(globals, p_key, native::getattr(self, kDomain));

    // client first: an object that never ran phase 1 fails on it, before anything is sent.
    py::object client = native::getattr(self, kClient);
    py::object http_chall = native::getattr(self, kHttpChall);
    py::object response = http_chall.attr("response")(client.attr("net").attr("key"));
    client.attr("answer_challenge")(http_chall, response);

    // The order keeps phase 1's placeholder request; the finalisation sends this one, and
    // the order on the object stays as phase 1 left it.
    py::object order = native::getattr(self, kOrder).attr("update")(py::arg("csr_pem") = csr_pem);
    py::object finalized_order = client.attr("poll_and_finalize")(order);

    py::object cert_path = join(native::getattr(self, kOutputPath), "fullchain.pem");
    StagedFile chain_file(globals, cert_path, finalized_order.attr("fullchain_pem"), Mode::text, Secrecy::public_file);
    chain_file.commit();
    previous_key.kept();

    native::print(globals, native::concat({py::str("ACME 憑證申請成功 -> "), native::format(cert_path)}));
    return py::none();
}

}  // namespace sealforge
