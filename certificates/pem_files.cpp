/*
 * Replaces files by way of a temporary file in the same directory. The StagedFile constructor
 * writes and syncs the full content, commit() renames it over the destination, and the destructor
 * removes it if no commit took place. FileRollback reads the old bytes up front and, unless kept()
 * is called, writes them back through another StagedFile when it is destroyed. File access goes
 * through Python, so failures arrive as Python exceptions.
 */
#include "certificates/pem_files.h"

#include "native/calls.h"
#include "native/compare.h"
#include "native/names.h"

namespace sealforge {

namespace {

const native::Name kOpen("open");
const native::Name kWrite("write");
const native::Name kRead("read");
const native::Name kClose("close");
const native::Name kFlush("flush");
const native::Name kFileno("fileno");

py::module_ os_module() { return py::module_::import("os"); }

// The with-block of a file: closed on every path, the body's error kept.
template <class Body>
py::object with_file(py::handle file, Body&& body) {
    try {
        py::object result = body();
        // Inside the try because close() can fail too, for instance on a late write. The handler
        // then tries to close again and reports the first error.
        native::call_method(file, kClose);
        return result;
    } catch (...) {
        try {
            native::call_method(file, kClose);
        } catch (py::error_already_set&) {
            // The body's error is the one to report.
        }
        throw;
    }
}

}  // namespace

py::object join(py::handle directory, const char* name) {
    return os_module().attr("path").attr("join")(directory, name);
}

StagedFile::StagedFile(py::handle globals, py::object path, py::handle content, Mode mode, Secrecy secrecy)
    : path_(std::move(path)) {
    py::module_ os = os_module();
    // The parameter has been moved from, so only path_ is usable here.
    py::object folder = os.attr("path").attr("dirname")(path_);
    py::object name = os.attr("path").attr("basename")(path_);
    // Six random bytes give twelve hex digits, so "privkey.pem" is staged as, say,
    // ".privkey.pem.0a1b2c3d4e5f.tmp". Staying in the same folder keeps the later rename within
    // one file system.
    py::str staging_name = py::str(".{}.{}.tmp").format(name, os.attr("urandom")(6).attr("hex")());
    py::object staging_path = os.attr("path").attr("join")(folder, staging_name);
    // O_EXCL makes creation fail if the name already exists, so no existing file is opened or
    // overwritten.
    int flags = os.attr("O_WRONLY").cast<int>() | os.attr("O_CREAT").cast<int>() | os.attr("O_EXCL").cast<int>();
    // The umask still narrows the public file to the host's default permissions.
    int permissions = secrecy == Secrecy::private_file ? 0600 : 0666;
    py::object descriptor = os.attr("open")(staging_path, flags, permissions);
    // Set only once the file has been created, so discard() cannot remove one that this object did
    // not make.
    staging_path_ = staging_path;
    try {
        py::object file;
        try {
            file = native::call(native::lookup(globals, kOpen), {descriptor, py::str(mode == Mode::bytes ? "wb" : "w")});
        } catch (py::error_already_set&) {
            // open() may have taken the descriptor over before it failed.
            try {
                os.attr("close")(descriptor);
            } catch (py::error_already_set&) {
            }
            throw;
        }
        with_file(file, [&] {
            native::call_method(file, kWrite, {content});
            native::call_method(file, kFlush);
            // flush() hands Python's buffer to the system and fsync pushes it to disk; both must
            // precede the rename.
            os.attr("fsync")(native::call_method(file, kFileno));
            return py::none();
        });
    } catch (...) {
        // A constructor that throws gets no destructor call, so the cleanup has to happen here.
        discard();
        throw;
    }
}

StagedFile::~StagedFile() { discard(); }

void StagedFile::discard() noexcept {
    if (!staging_path_) return;
    try {
        os_module().attr("remove")(staging_path_);
    } catch (py::error_already_set&) {
        // Nothing more can be done for a leftover staging file.
    }
    staging_path_ = py::object();
}

void StagedFile::commit() {
    // If the rename throws, staging_path_ is still set and the destructor removes the staged file.
    os_module().attr("replace")(staging_path_, path_);
    staging_path_ = py::object();
}

FileRollback::FileRollback(py::handle globals, py::object path)
    : globals_(py::reinterpret_borrow<py::object>(globals)), path_(std::move(path)) {
    if (native::truth(os_module().attr("path").attr("exists")(path_))) previous_ = read_file(globals_, path_);
}

FileRollback::~FileRollback() {
    if (!armed_) return;
    try {
        if (previous_) {
            // Both users of this class guard "privkey.pem", hence the private mode.
            StagedFile restored(globals_, path_, previous_, Mode::bytes, Secrecy::private_file);
            restored.commit();
        } else if (native::truth(os_module().attr("path").attr("exists")(path_))) {
            os_module().attr("remove")(path_);
        }
    } catch (py::error_already_set&) {
        // The failure that is unwinding is the one to report.
    }
}

py::object read_file(py::handle globals, py::handle path) {
    py::object file = native::call(native::lookup(globals, kOpen), {path, py::str("rb")});
    return with_file(file, [&] { return native::call_method(file, kRead); });
}

}  // namespace sealforge
