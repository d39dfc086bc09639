// CLASS_ACME_SSL.ZOP_CheckAndRenew: is "fullchain.pem" missing or due within 30 days?
#include "certificates/key_material.h"
#include "certificates/names.h"
#include "certificates/operations.h"
#include "certificates/pem_files.h"
#include "native/compare.h"
#include "native/format.h"
#include "native/names.h"

namespace sealforge {

namespace {
const native::Name kNotValidAfterUtc("not_valid_after_utc");

// The expiry as an aware UTC time. Current cryptography deprecates the naive
// not_valid_after in favour of not_valid_after_utc, which is the same instant.
py::object expiry_utc(py::handle certificate, py::handle datetime) {
    // Releases of cryptography without the aware attribute fall through to the naive one.
    if (native::hasattr(certificate, kNotValidAfterUtc)) return native::getattr(certificate, kNotValidAfterUtc);
    // The naive value is already in UTC, so replace() attaches the zone without shifting the
    // clock.
    return certificate.attr("not_valid_after")
        .attr("replace")(py::arg("tzinfo") = datetime.attr("timezone").attr("utc"));
}
}  // namespace

py::object acme_check_and_renew(native::Call& call) {
    py::handle self = call.self();
    py::handle globals = call.globals();
    py::module_ os = py::module_::import("os");

    py::object cert_path = join(native::getattr(self, kOutputPath), "fullchain.pem");
    // A missing file counts as due, so a first run and a renewal give the caller the same answer.
    if (!native::truth(os.attr("path").attr("exists")(cert_path))) {
        native::print(globals, py::str("憑證不存在，啟動全新申請。"));
        return py::bool_(true);
    }
    py::object data = read_file(globals, cert_path);
    // Reads the first certificate in the file, which in an ACME chain is the domain's own. Content
    // that does not parse raises here instead of counting as due.
    py::object certificate = native::lookup(globals, kX509).attr("load_pem_x509_certificate")(data);
    py::object datetime = native::lookup(globals, kDatetime);
    py::object expiry = expiry_utc(certificate, datetime);
    py::object now = now_utc(datetime);
    py::object remain = expiry - now;
    // Whole days, rounded down: 30 days and 23 hours give 30, and an expiry one hour ago gives -1.
    py::object days = remain.attr("days");

    native::print(globals, native::concat({py::str("網域 "), native::format(native::getattr(self, kDomain)),
                                           py::str(" 憑證剩餘天數: "), native::format(days), py::str(" 天")}));
    // Expired certificates have negative days and so are due as well; the first value that is not
    // due is 31.
    if (native::less_or_equal(days, py::int_(30))) {
        native::print(globals, py::str("少於或等於 30 天，觸發更新流程..."));
        return py::bool_(true);
    }
    return py::bool_(false);
}

}  // namespace sealforge
