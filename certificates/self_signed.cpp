// CLASS_SelfSignSSL: a new key and a self-signed certificate for one host name or IP address.
#include "certificates/key_material.h"
#include "certificates/names.h"
#include "certificates/operations.h"
#include "certificates/pem_files.h"
#include "native/compare.h"
#include "native/errors.h"
#include "native/format.h"
#include "native/names.h"

namespace sealforge {

namespace {

const native::Name kValidDays("mi_ValidDays");
const native::Name kIpaddress("ipaddress");
const native::Name kNameOID("NameOID");
const native::Name kHashes("hashes");

// One IP entry when the name parses as an address, else one DNS entry with the name as is.
py::object alternative_name(py::handle globals, py::handle self) {
    py::object x509 = native::lookup(globals, kX509);
    try {
        py::object address = native::lookup(globals, kIpaddress).attr("ip_address")(native::getattr(self, kCommonName));
        py::list entries;
        entries.append(x509.attr("IPAddress")(address));
        return x509.attr("SubjectAlternativeName")(entries);
    } catch (py::error_already_set& error) {
        // Only ValueError means that the name is not an address; other errors are passed on.
        if (!error.matches(native::exceptions::ValueError())) throw;
    }
    py::list entries;
    entries.append(x509.attr("DNSName")(native::getattr(self, kCommonName)));
    return x509.attr("SubjectAlternativeName")(entries);
}

}  // namespace

py::object self_signed_init(native::Call& call) {
    native::setattr(call.self(), kOutputPath, py::str("./ssl"));
    native::setattr(call.self(), kCommonName, py::str("127.0.0.1"));
    // The method table has no setter for this, so it stays 3650 unless the attribute is assigned
    // directly.
    native::setattr(call.self(), kValidDays, py::int_(3650));
    return py::none();
}

// Writes a new key, then a certificate signed by it, into the output directory; the
// previous pair stays in place until both new files are complete.
py::object self_signed_generate(native::Call& call) {
    py::handle self = call.self();
    py::handle globals = call.globals();
    py::module_ os = py::module_::import("os");

    if (!native::truth(os.attr("path").attr("exists")(native::getattr(self, kOutputPath)))) {
        os.attr("makedirs")(native::getattr(self, kOutputPath));
    }
    py::object key = generate_rsa_key(globals);
    py::object key_path = join(native::getattr(self, kOutputPath), "privkey.pem");
    // A generation killed part-way left its staging files and the previous key's second name.
    remove_leftovers(key_path);
    StagedFile key_file(globals, key_path, private_key_pem(globals, key), Mode::bytes, Secrecy::private_file);

    py::object san = alternative_name(globals, self);
    py::object x509 = native::lookup(globals, kX509);
    py::list attributes;
    attributes.append(x509.attr("NameAttribute")(native::lookup(globals, kNameOID).attr("COMMON_NAME"),
                                                 native::getattr(self, kCommonName)));
    py::object name = x509.attr("Name")(attributes);

    py::object datetime = native::lookup(globals, kDatetime);
    py::object builder = x509.attr("CertificateBuilder")();
    builder = builder.attr("subject_name")(name);
    builder = builder.attr("issuer_name")(name);
    builder = builder.attr("public_key")(key.attr("public_key")());
    builder = builder.attr("serial_number")(x509.attr("random_serial_number")());
    py::object valid_from = now_utc(datetime);
    valid_from = valid_from - datetime.attr("timedelta")(py::arg("days") = 1);
    builder = builder.attr("not_valid_before")(valid_from);
    py::object valid_until = now_utc(datetime);
    valid_until = valid_until + datetime.attr("timedelta")(py::arg("days") = native::getattr(self, kValidDays));
    builder = builder.attr("not_valid_after")(valid_until);
    builder = builder.attr("add_extension")(san, py::arg("critical") = false);
    builder = builder.attr("add_extension")(
        x509.attr("BasicConstraints")(py::arg("ca") = true, py::arg("path_length") = py::none()),
        py::arg("critical") = true);
    py::object certificate = builder.attr("sign")(key, native::lookup(globals, kHashes).attr("SHA256")());

    py::object cert_path = join(native::getattr(self, kOutputPath), "fullchain.pem");
    py::object pem =
        certificate.attr("public_bytes")(native::lookup(globals, kSerialization).attr("Encoding").attr("PEM"));
    StagedFile cert_file(globals, cert_path, pem, Mode::bytes, Secrecy::public_file);
    // Should the certificate fail to move into place, the previous key entry goes back
    // beside the previous certificate.
    FileRollback previous_key(key_path);
    key_file.commit();
    cert_file.commit();
    previous_key.kept();

    native::print(globals, native::concat({py::str("成功產生自簽憑證 -> "), native::format(cert_path)}));
    return py::none();
}

}  // namespace sealforge
