// The one bridge between C++ exceptions and the interpreter's error state: code above
// native/ throws (pybind11's error_already_set above all), and every entry point from the
// interpreter runs its body through guard(), so no C++ exception ever crosses into it.
#pragma once

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace native {

// Sets the interpreter's error from the C++ exception being handled.
void translate_current_exception() noexcept;

// Runs body (returning py::object) and hands its result over as a new reference,
// or nullptr with the error set.
template <class Body>
PyObject* guard(Body&& body) noexcept {
    try {
        return body().release().ptr();
    } catch (...) {
        translate_current_exception();
        return nullptr;
    }
}

// Like guard() for bodies without a result: 0 on success, -1 with the error set.
template <class Body>
int guard_status(Body&& body) noexcept {
    try {
        body();
        return 0;
    } catch (...) {
        translate_current_exception();
        return -1;
    }
}

// The exception being raised, taken out of the interpreter's error state as an instance
// with its traceback attached; null when none is.
py::object take_raised_exception() noexcept;

// Raises `exception` (an instance, as take_raised_exception gives it) again; null clears
// the error state.
void set_raised_exception(py::object exception) noexcept;

// Raises the exception type with the message as the interpreter would.
[[noreturn]] void raise(py::handle type, const char* utf8_message);

// The interpreter's built-in exception types, for raising and for error_already_set::matches.
namespace exceptions {
py::handle Exception();
py::handle ImportError();
py::handle OSError();
py::handle RuntimeError();
py::handle ValueError();
}  // namespace exceptions

}  // namespace native
