// CLASS_Sealforge: self-signed generation, or the ACME renewal check with its reminder,
// chosen by the facade's own provider.
#include "certificates/names.h"
#include "certificates/operations.h"
#include "native/compare.h"
#include "native/names.h"

namespace sealforge {

namespace {
const native::Name kSelfSigned("obj_Self");
const native::Name kAcme("obj_ACME");
const native::Name kSelfSignedClass("CLASS_SelfSignSSL");
const native::Name kAcmeClass("CLASS_ACME_SSL");
const native::Name kSetCommonName("ZOP_SetCommonName");
const native::Name kSetDomain("ZOP_SetDomain");
const native::Name kSetOutputPath("ZOP_SetOutputPath");
const native::Name kGenerate("ZOP_Generate");
const native::Name kCheckAndRenew("ZOP_CheckAndRenew");

// Evaluated afresh on each call by Python equality, so a new provider counts from the next call
// on.
bool provider_is_self_signed(native::Call& call) {
    py::object self_sign = native::lookup(call.globals(), kProviderEnum).attr("SSL_SELF_SIGN");
    return native::equal(native::getattr(call.self(), kProvider), self_sign);
}
}  // namespace

py::object facade_init(native::Call& call) {
    py::handle self = call.self();
    native::setattr(self, kProvider, native::lookup(call.globals(), kProviderEnum).attr("SSL_SELF_SIGN"));
    // Both workers are built whatever the provider is, so switching it later needs no new object.
    // The classes are looked up when a facade is constructed, not when its class is defined.
    native::setattr(self, kSelfSigned, native::lookup(call.globals(), kSelfSignedClass)());
    native::setattr(self, kAcme, native::lookup(call.globals(), kAcmeClass)());
    return py::none();
}

// The name reaches only the worker of the current provider, so the provider has to be chosen
// first: a name set under SSL_SELF_SIGN stays with obj_Self after a switch, and obj_ACME keeps its
// earlier ms_Domain.
py::object facade_set_domain_or_ip(native::Call& call) {
    if (provider_is_self_signed(call)) {
        native::getattr(call.self(), kSelfSigned).attr(kSetCommonName)(call.arg(1));
    } else {
        native::getattr(call.self(), kAcme).attr(kSetDomain)(call.arg(1));
    }
    return py::none();
}

// Both workers receive the path, so this call may come before or after the choice of provider.
py::object facade_set_output_path(native::Call& call) {
    native::getattr(call.self(), kSelfSigned).attr(kSetOutputPath)(call.arg(1));
    native::getattr(call.self(), kAcme).attr(kSetOutputPath)(call.arg(1));
    return py::none();
}

py::object facade_generate(native::Call& call) {
    if (provider_is_self_signed(call)) {
        native::getattr(call.self(), kSelfSigned).attr(kGenerate)();
        return py::none();
    }
    // True when the certificate is missing or has 30 days or fewer left. This branch only prints
    // the reminder and runs neither phase.
    py::object due = native::getattr(call.self(), kAcme).attr(kCheckAndRenew)();
    if (native::truth(due)) native::print(call.globals(), py::str("請遵循 ACME 雙階段挑戰規範進行驗證。"));
    return py::none();
}

}  // namespace sealforge
