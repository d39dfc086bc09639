// Sealforge: the module body binds the standard modules, cryptography, the optional ACME
// packages, the provider enumeration and the three classes, in that order.
#include "certificates/names.h"
#include "certificates/operations.h"
#include "native/classes.h"
#include "native/errors.h"
#include "native/imports.h"
#include "native/module.h"

namespace sealforge {
namespace {

// acme_client doubles as the availability flag: None unless all four imports succeed.
void bind_acme(py::module_ module, py::handle globals) {
    // acme_client is bound first and reset on failure, so the other names can outlive a failed
    // import. With acme installed but josepy missing, acme_messages and acme_crypto_util stay
    // bound while acme_client returns to None. Test acme_client alone, as phase 1 does before it
    // touches the others.
    try {
        module.attr("acme_client") = native::import_from(globals, "acme", {"client"})[0];
        module.attr("acme_messages") = native::import_from(globals, "acme", {"messages"})[0];
        module.attr("acme_crypto_util") = native::import_from(globals, "acme", {"crypto_util"})[0];
        module.attr("jose") = native::import(globals, "josepy");
    } catch (py::error_already_set& error) {
        // Only an ImportError, which includes ModuleNotFoundError, means the packages are
        // unavailable. Anything else a package raises while loading goes on to whoever imports
        // this module.
        if (!error.matches(native::exceptions::ImportError())) throw;
        module.attr("acme_client") = py::none();
    }
}

// Runs when the module is imported. Enum has to be bound before the enumeration is made from it;
// the methods look up their globals only when called, so they need the names by then and not at
// class creation.
void body(py::module_ module) {
    // The module's own dictionary, so each attribute bound below is at once visible to
    // native::lookup through globals.
    py::object globals = module.attr("__dict__");
    module.attr("os") = native::import(globals, "os");
    module.attr("datetime") = native::import(globals, "datetime");
    module.attr("ipaddress") = native::import(globals, "ipaddress");
    native::bind_from(module, "enum", {"Enum"});
    native::bind_from(module, "cryptography", {"x509"});
    native::bind_from(module, "cryptography.x509.oid", {"NameOID"});
    native::bind_from(module, "cryptography.hazmat.primitives", {"hashes"});
    native::bind_from(module, "cryptography.hazmat.primitives.asymmetric", {"rsa"});
    native::bind_from(module, "cryptography.hazmat.primitives", {"serialization"});
    // A missing ACME package does not stop the import: the self-signed class and the facade are
    // still created, and phase 1 raises the ImportError when it is called.
    bind_acme(module, globals);

    // The class tables keep one row per method, as a class statement lists its defs.
    // clang-format off
    module.attr("ENUM_SSL_PROVIDER") = native::make_enum(globals, "ENUM_SSL_PROVIDER", module.attr("Enum"),
                                                         {{"SSL_SELF_SIGN", py::int_(0)},
                                                          {"SSL_LETS_ENCRYPT", py::int_(1)},
                                                          {"SSL_ZEROSSL", py::int_(2)},
                                                          {"SSL_BUYPASS", py::int_(3)},
                                                          {"SSL_GOOGLE", py::int_(4)}});

    // The argument names in these rows are the Python-level parameter names, so renaming one
    // breaks callers that pass it by keyword.
    module.attr("CLASS_SelfSignSSL") = native::make_class(globals, "CLASS_SelfSignSSL", {
        native::FunctionSpec("__init__", {"self"}, self_signed_init),
        native::FunctionSpec("ZOP_SetOutputPath", {"self", "Pms_Path"}, native::store_argument<kOutputPath>),
        native::FunctionSpec("ZOP_SetCommonName", {"self", "Pms_Name"}, native::store_argument<kCommonName>),
        native::FunctionSpec("ZOP_Generate", {"self"}, self_signed_generate),
    });
    // _ZOP_GenerateKey is a row of its own because phase 2 calls it through self, so a subclass
    // that overrides it supplies the key. The setters store what they are given unchecked; a bad
    // value shows only when a later step uses it.
    module.attr("CLASS_ACME_SSL") = native::make_class(globals, "CLASS_ACME_SSL", {
        native::FunctionSpec("__init__", {"self"}, acme_init),
        native::FunctionSpec("ZOP_SetProvider", {"self", "Pme_Provider"}, native::store_argument<kProvider>),
        native::FunctionSpec("ZOP_SetDomain", {"self", "Pms_Domain"}, native::store_argument<kDomain>),
        native::FunctionSpec("ZOP_SetOutputPath", {"self", "Pms_Path"}, native::store_argument<kOutputPath>),
        native::FunctionSpec("ZOP_SetEmail", {"self", "Pms_Email"}, native::store_argument<kEmail>),
        native::FunctionSpec("_ZOP_GenerateKey", {"self"}, acme_generate_key),
        native::FunctionSpec("ZOP_InitiateChallenge", {"self"}, acme_initiate_challenge),
        native::FunctionSpec("ZOP_FinalizeCertificate", {"self"}, acme_finalize_certificate),
        native::FunctionSpec("ZOP_CheckAndRenew", {"self"}, acme_check_and_renew),
    });
    // Its constructor finds the other two classes by name in the globals, so replacing either
    // binding changes what new facades are built from.
    module.attr("CLASS_Sealforge") = native::make_class(globals, "CLASS_Sealforge", {
        native::FunctionSpec("__init__", {"self"}, facade_init),
        native::FunctionSpec("ZOP_SetProvider", {"self", "Pme_Provider"}, native::store_argument<kProvider>),
        native::FunctionSpec("ZOP_SetDomainOrIP", {"self", "Pms_Name"}, facade_set_domain_or_ip),
        native::FunctionSpec("ZOP_SetOutputPath", {"self", "Pms_Path"}, facade_set_output_path),
        native::FunctionSpec("ZOP_Generate", {"self"}, facade_generate),
    });
    // clang-format on
}

}  // namespace
}  // namespace sealforge

// Stands outside the namespaces; body is still reachable by its qualified name, because members of
// an unnamed namespace are visible in the enclosing one.
NATIVE_MODULE(Sealforge, sealforge::body)
