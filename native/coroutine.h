// Native coroutines written in C++, of the one shape our coroutine functions have: the body
// awaits one awaitable, then finishes with a value made from the await's result, without
// suspending again. The object behaves as a native coroutine does under await, asyncio and
// send / throw / close: while suspended it hands send and throw to the awaited object, and
// an exception from the awaited object or from the body finishes it.
#pragma once

#include <pybind11/pybind11.h>

#include "native/function.h"

namespace py = pybind11;

namespace native {

// The body's two halves. Both receive the coroutine's captured objects, a tuple that the
// coroutine owns and the collector visits.
// Run at the first send: what the body awaits.
using Awaits = py::object (*)(const py::tuple& state);
// Run with the await's result: the coroutine's result.
using Then = py::object (*)(const py::tuple& state, py::object awaited);

// The coroutine that a call of a coroutine function returns, named after that function.
py::object make_coroutine(const Call& call, py::tuple state, Awaits awaits, Then then);

// Readies the coroutine types; run once by the module's execution step.
void ready_coroutine_types();

}  // namespace native
