// CLASS_ACME_SSL phase 1: a fresh account, an order for the domain and its HTTP-01 challenge.
#include "certificates/key_material.h"
#include "certificates/names.h"
#include "certificates/operations.h"
#include "native/compare.h"
#include "native/errors.h"
#include "native/imports.h"
#include "native/names.h"
#include "native/unpack.h"

namespace sealforge {

namespace {
const native::Name kAcmeClient("acme_client");
const native::Name kAcmeMessages("acme_messages");
const native::Name kJose("jose");
}  // namespace

// Registers a new account, orders a certificate for ms_Domain and returns the token and key
// authorization of the first HTTP-01 challenge on offer.
py::object acme_initiate_challenge(native::Call& call) {
    py::handle self = call.self();
    py::handle globals = call.globals();
    py::module_ os = py::module_::import("os");

    if (!native::truth(native::lookup(globals, kAcmeClient))) {
        native::raise(native::exceptions::ImportError(), "請先安裝 acme 與 josepy 套件。");
    }
    py::object output_path = native::getattr(self, kOutputPath);
    if (!native::truth(os.attr("path").attr("exists")(output_path))) os.attr("makedirs")(output_path);

    py::object acc_key = native::lookup(globals, kJose).attr("JWKRSA")(py::arg("key") = generate_rsa_key(globals));
    py::object net = native::lookup(globals, kAcmeClient).attr("ClientNetwork")(acc_key);
    py::object url = native::getattr(self, kAcmeURL)[native::getattr(self, kProvider)];
    py::object directory = native::lookup(globals, kAcmeClient).attr("ClientV2").attr("get_directory")(url, net);
    native::setattr(self, kClient,
                    native::lookup(globals, kAcmeClient).attr("ClientV2")(directory, py::arg("net") = net));

    py::object registration = native::lookup(globals, kAcmeMessages)
                                  .attr("NewRegistration")
                                  .attr("from_data")(py::arg("email") = native::getattr(self, kEmail),
                                                     py::arg("terms_of_service_agreed") = true);
    native::getattr(self, kClient).attr("new_account")(registration);

    // The package orders the names of a signing request, and the certificate key does not
    // exist before phase 2: a request from a throw-away key carries the one name here, and
    // phase 2 attaches its own request before finalising. The throw-away key is never sent.
    py::object placeholder_csr = signing_request(globals, generate_rsa_key(globals), native::getattr(self, kDomain));
    native::setattr(self, kOrder, native::getattr(self, kClient).attr("new_order")(placeholder_csr));

    py::object http01 = native::import_from(globals, "acme.challenges", {"HTTP01"})[0];
    py::object authorizations = native::getattr(self, kOrder).attr("authorizations");
    for (py::handle authz : authorizations) {
        py::object challenges = authz.attr("body").attr("challenges");
        for (py::handle challb : challenges) {
            if (!py::isinstance(challb.attr("chall"), http01)) continue;
            native::setattr(self, kHttpChall, challb);
            std::vector<py::object> pair = native::unpack(challb.attr("response_and_validation")(acc_key), 2);
            // The token is bytes inside the package; the application publishes it under the
            // base64url text that the authority puts into the challenge URL.
            native::setattr(self, kChallengeToken, challb.attr("chall").attr("encode")("token"));
            native::setattr(self, kChallengeContent, pair[1]);
            return py::make_tuple(native::getattr(self, kChallengeToken), native::getattr(self, kChallengeContent));
        }
    }
    native::raise(native::exceptions::RuntimeError(), "找不到 HTTP-01 挑戰項目");
}

}  // namespace sealforge
