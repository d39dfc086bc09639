// Native coroutines written in C++: a coroutine is a chain of continuations; each one either
// awaits an awaitable (and names the continuation that receives its result) or finishes with
// a value. The object behaves as a native coroutine does under await, asyncio and send /
// throw / close: while suspended it delegates send and throw to the awaited object, and an
// exception from the awaited object or a continuation finishes it.
#pragma once

#include <pybind11/pybind11.h>

#include <utility>

#include "native/function.h"

namespace py = pybind11;

namespace native {

class Step;

// Receives the coroutine's captured objects and the result of the previous await (None at
// the start); the captured tuple is owned by the coroutine and visited by the collector.
using Continuation = Step (*)(py::tuple& state, py::object value);

class Step {
public:
    // Suspends on awaitable; `then` continues with its result.
    static Step awaiting(py::object awaitable, Continuation then) { return Step(std::move(awaitable), then); }
    // Ends the coroutine with result.
    static Step finish(py::object result) { return Step(std::move(result), nullptr); }

    bool finished() const { return then_ == nullptr; }
    py::object& value() { return value_; }
    Continuation then() const { return then_; }

private:
    Step(py::object value, Continuation then) : value_(std::move(value)), then_(then) {}

    py::object value_;
    Continuation then_;
};

// The coroutine that a call of a coroutine function returns, named after that function;
// `start` runs at the first send.
py::object make_coroutine(const Call& call, py::tuple state, Continuation start);

// Readies the coroutine types; run once by the module's execution step.
void ready_coroutine_types();

}  // namespace native
