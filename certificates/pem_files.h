// Reading and writing the PEM files of the output directory. A file is written beside its
// destination and moved over it only when committed, so a failure never leaves a truncated
// file or a half-replaced pair behind; a private file is created readable and writable by
// its owner only before any byte goes into it.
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

// Keeps the bytes of a file as they are now and puts them back, or removes a file that did
// not exist, unless kept() is called: what a failed step leaves on disk is what was there.
class FileRollback {
public:
    FileRollback(py::handle globals, py::object path);
    ~FileRollback();
    FileRollback(const FileRollback&) = delete;
    FileRollback& operator=(const FileRollback&) = delete;

    void kept() { armed_ = false; }

private:
    py::object globals_;
    py::object path_;
    py::object previous_;  // bytes, or null when the file did not exist
    bool armed_ = true;
};

// The whole file as bytes, through the built-in open.
py::object read_file(py::handle globals, py::handle path);

// os.path.join(directory, name)
py::object join(py::handle directory, const char* name);

}  // namespace sealforge
