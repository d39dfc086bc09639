#include "certificates/pem_files.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "native/calls.h"
#include "native/compare.h"
#include "native/errors.h"
#include "native/names.h"

namespace sealforge {

namespace {

const native::Name kOpen("open");
const native::Name kWrite("write");
const native::Name kRead("read");
const native::Name kClose("close");
const native::Name kFlush("flush");
const native::Name kFileno("fileno");

// The names this module gives its own entries beside a destination: a dot, the file's name,
// a random tag of twelve lowercase hex digits and a suffix, e.g. ".privkey.pem.3f9c0a71d2e4.tmp".
constexpr int kTagBytes = 6;
constexpr const char* kStagingSuffix = ".tmp";
constexpr const char* kBackupSuffix = ".old";

struct Leftover {
    const char* file;
    const char* suffix;
};
constexpr Leftover kLeftovers[] = {
    {"privkey.pem", kStagingSuffix},
    {"fullchain.pem", kStagingSuffix},
    {"privkey.pem", kBackupSuffix},
};

py::module_ os_module() { return py::module_::import("os"); }

// A new name of this module's own beside path.
py::object beside(py::handle path, const char* suffix) {
    py::module_ os = os_module();
    py::object folder = os.attr("path").attr("dirname")(path);
    py::object name = os.attr("path").attr("basename")(path);
    py::str own_name = py::str(".{}.{}{}").format(name, os.attr("urandom")(kTagBytes).attr("hex")(), suffix);
    return os.attr("path").attr("join")(folder, own_name);
}

// One of the names above, of one of the files above, as bytes of the file system.
bool is_leftover(const std::string& name) {
    auto is_tag_digit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    for (const Leftover& kind : kLeftovers) {
        std::string prefix = std::string(".") + kind.file + ".";
        std::string suffix = kind.suffix;
        if (name.size() != prefix.size() + 2 * kTagBytes + suffix.size()) continue;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
        auto tag = name.begin() + static_cast<std::ptrdiff_t>(prefix.size());
        if (std::all_of(tag, tag + 2 * kTagBytes, is_tag_digit)) return true;
    }
    return false;
}

// The staging file is this module's own: an error that names it names the user's file
// instead, with the type, errno and text unchanged, as the plain write of that file would.
void name_destination(py::error_already_set& error, py::handle staging_path, py::handle path) {
    if (!error.matches(native::exceptions::OSError())) return;
    py::object value = error.value();
    if (!native::equal(value.attr("filename"), staging_path)) return;
    value.attr("filename") = path;
    // Deleted rather than None: a None second name would still be printed.
    py::delattr(value, "filename2");
}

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
    py::object staging_path = beside(path_, kStagingSuffix);
    int flags = os.attr("O_WRONLY").cast<int>() | os.attr("O_CREAT").cast<int>() | os.attr("O_EXCL").cast<int>();
    // The umask still narrows the public file to the host's default permissions.
    int permissions = secrecy == Secrecy::private_file ? 0600 : 0666;
    py::object descriptor;
    try {
        descriptor = os.attr("open")(staging_path, flags, permissions);
    } catch (py::error_already_set& error) {
        name_destination(error, staging_path, path_);
        throw;
    }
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
            os.attr("fsync")(native::call_method(file, kFileno));
            return py::none();
        });
    } catch (...) {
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
        // The next generation in this directory removes a leftover staging file.
    }
    staging_path_ = py::object();
}

void StagedFile::commit() {
    try {
        os_module().attr("replace")(staging_path_, path_);
    } catch (py::error_already_set& error) {
        name_destination(error, staging_path_, path_);
        throw;
    }
    staging_path_ = py::object();
}

FileRollback::FileRollback(py::object path) : path_(std::move(path)) {
    py::module_ os = os_module();
    py::object backup_path = beside(path_, kBackupSuffix);
    try {
        // A second name for the entry itself, not for what a symlink points to: nothing is
        // opened, so a FIFO, a device or a huge file costs no more than a regular key.
        os.attr("link")(path_, backup_path, py::arg("follow_symlinks") = false);
        backup_path_ = backup_path;
        previous_ = Previous::linked;
        return;
    } catch (py::error_already_set& error) {
        if (!error.matches(native::exceptions::OSError())) throw;
    }
    // Where no hard link can be made (a file system without them, an entry of another owner
    // under protected hard links, a directory), the entry is replaced as the plain write
    // would replace it, with no way back: moving it aside instead would leave no key file at
    // all for a while. The write itself reports a folder it cannot write into.
    if (!native::truth(os.attr("path").attr("lexists")(path_))) previous_ = Previous::absent;
}

FileRollback::~FileRollback() {
    if (!armed_) return;
    try {
        py::module_ os = os_module();
        if (previous_ == Previous::linked) {
            os.attr("replace")(backup_path_, path_);
        } else if (previous_ == Previous::absent && native::truth(os.attr("path").attr("lexists")(path_))) {
            os.attr("remove")(path_);
        }
    } catch (py::error_already_set&) {
        // The failure that is unwinding is the one to report.
    }
}

void FileRollback::kept() noexcept {
    armed_ = false;
    if (previous_ != Previous::linked) return;
    try {
        os_module().attr("remove")(backup_path_);
    } catch (py::error_already_set&) {
        // The new pair is in place; the next generation removes the second name.
    }
}

void remove_leftovers(py::handle key_path) {
    py::module_ os = os_module();
    py::object folder = os.attr("path").attr("dirname")(key_path);
    if (!native::truth(folder)) folder = os.attr("curdir");
    py::object names;
    try {
        names = os.attr("listdir")(folder);
    } catch (py::error_already_set& error) {
        // Nothing to clear where nothing can be listed; the write reports why, in its own words.
        if (!error.matches(native::exceptions::OSError())) throw;
        return;
    }
    for (py::handle name : names) {
        if (!is_leftover(os.attr("fsencode")(name).cast<std::string>())) continue;
        try {
            // remove() unlinks the entry itself; a symlink's target stays as it is.
            os.attr("remove")(os.attr("path").attr("join")(folder, name));
        } catch (py::error_already_set& error) {
            // What cannot be removed (a directory of that name, say) stays where it is.
            if (!error.matches(native::exceptions::OSError())) throw;
        }
    }
}

py::object read_file(py::handle globals, py::handle path) {
    py::object file = native::call(native::lookup(globals, kOpen), {path, py::str("rb")});
    return with_file(file, [&] { return native::call_method(file, kRead); });
}

}  // namespace sealforge
