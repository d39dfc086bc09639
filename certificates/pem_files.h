// Reading and writing the PEM files of the output directory. A file is written beside its
// destination and moved over it only when committed, so a failure never leaves a truncated
// file or a half-replaced pair behind; a private file is created readable and writable by
// its owner only before any byte goes into it. What stands at a destination is never
// opened, read or followed: it is replaced, or kept aside as the entry it is.
#pragma once

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace sealforge {

enum class Secrecy { public_file, private_file };
enum class Mode { bytes, text };

class StagedFile {
public:
    // Writes content (bytes, or text in the host's text mode) to a new file beside path.
    StagedFile(py::handle globals, py::object path, py::handle content, Mode mode, Secrecy secrecy);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Moves the written file over its destination.
    void commit();

private:
    void discard() noexcept;

    py::object path_;
    py::object staging_path_;
};

// Keeps the directory entry at path under a second name beside it (a hard link of the entry
// itself, whatever it is: a file, a symlink, a FIFO) and puts that same entry back unless
// kept() is called; where nothing stood, what a failed step wrote there is removed again.
class FileRollback {
public:
    explicit FileRollback(py::object path);
    ~FileRollback();
    FileRollback(const FileRollback&) = delete;
    FileRollback& operator=(const FileRollback&) = delete;

    // The new file stays; the second name of the previous entry goes.
    void kept() noexcept;

private:
    enum class Previous { linked, absent, not_kept };

    py::object path_;
    py::object backup_path_;
    Previous previous_ = Previous::not_kept;
    bool armed_ = true;
};

// Removes, from the directory of key_path, what a generation killed part-way left there:
// its staging files and the second name of the previous key, recognised by the exact names
// this module gives them. No other entry is touched and no link is followed.
void remove_leftovers(py::handle key_path);

// The whole file as bytes, through the built-in open.
py::object read_file(py::handle globals, py::handle path);

// os.path.join(directory, name)
py::object join(py::handle directory, const char* name);

}  // namespace sealforge
