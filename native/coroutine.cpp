#include "native/coroutine.h"

#include <cstddef>
#include <new>
#include <utility>

#include "native/calls.h"
#include "native/errors.h"
#include "native/names.h"

namespace native {

namespace {

const Name kName("__name__");
const Name kQualname("__qualname__");
const Name kGeneratorCode("gi_code");
const Name kCodeFlags("co_flags");
const Name kThrow("throw");
const Name kClose("close");
const Name kValue("value");

// Goes from created to running at the first send, then between suspended and running at each step,
// until finished, which is final. Throw or close can take a created coroutine straight to
// finished.
enum class Status { created, suspended, running, finished };

// The coroutine's own part, built in place behind the object header. Every reference it
// holds is an owning handle: finishing, the collector's clear and dealloc only reset them.
struct Coroutine {
    py::object name;
    py::object qualname;
    py::object state;     // the captured tuple; dropped when finished
    py::object awaiting;  // the iterator driven while suspended
    Awaits awaits;
    Then then;
    Status status;
};

struct CoroutineObject {
    PyObject_HEAD
    PyObject* weakreflist;  // the interpreter's, not a reference of ours
    Coroutine coroutine;
};

struct WrapperObject {
    PyObject_HEAD
    py::object coroutine;
};

extern PyTypeObject CoroutineType;
extern PyTypeObject WrapperType;

Coroutine& coroutine_of(PyObject* self) { return reinterpret_cast<CoroutineObject*>(self)->coroutine; }

py::tuple state_of(const Coroutine& coroutine) { return py::reinterpret_borrow<py::tuple>(coroutine.state); }

// Where a step of the body stopped: suspended with what the awaited object yielded
// (PYGEN_NEXT), or finished with the coroutine's result (PYGEN_RETURN). An error finishes
// the coroutine too and leaves as a C++ exception.
struct Outcome {
    PySendResult kind;
    py::object value;
};

// What arrives at the body's await: a value the awaited object yielded (PYGEN_NEXT), the
// await's result (PYGEN_RETURN), or an exception raised there (PYGEN_ERROR).
struct Arrival {
    PySendResult kind;
    py::object value;
};

void finish(Coroutine& coroutine) {
    coroutine.status = Status::finished;
    coroutine.awaiting = py::object();
    coroutine.state = py::object();
}

// Ends the coroutine with `error`; a StopIteration leaving the body becomes RuntimeError,
// as it does in the interpreter's coroutines.
[[noreturn]] void finish_with(Coroutine& coroutine, py::object error) {
    finish(coroutine);
    if (PyErr_GivenExceptionMatches(error.ptr(), PyExc_StopIteration)) {
        PyErr_SetString(PyExc_RuntimeError, "coroutine raised StopIteration");
        py::object replaced = take_raised_exception();
        // Both steal a reference.
        PyException_SetCause(replaced.ptr(), py::object(error).release().ptr());
        PyException_SetContext(replaced.ptr(), error.release().ptr());
        error = std::move(replaced);
    }
    set_raised_exception(std::move(error));
    throw py::error_already_set();
}

// finish_with() for the C++ exception being handled.
[[noreturn]] void finish_with_handled(Coroutine& coroutine) {
    translate_current_exception();
    finish_with(coroutine, take_raised_exception());
}

void refuse_if_running_or_finished(const Coroutine& coroutine) {
    if (coroutine.status == Status::running) raise(PyExc_ValueError, "coroutine already executing");
    if (coroutine.status == Status::finished) {
        raise(PyExc_RuntimeError, "cannot reuse already awaited coroutine");
    }
}

bool is_coroutine_generator(py::handle object) {
    if (!PyGen_CheckExact(object.ptr())) return false;
    py::object flags = getattr(getattr(object, kGeneratorCode), kCodeFlags);
    return PyLong_AsLong(flags.ptr()) & CO_ITERABLE_COROUTINE;
}

// The iterator that `await awaitable` drives, found the way the interpreter finds it.
py::object awaitable_iterator(py::object awaitable) {
    if (PyCoro_CheckExact(awaitable.ptr()) || is_coroutine_generator(awaitable)) return awaitable;
    PyAsyncMethods* async = Py_TYPE(awaitable.ptr())->tp_as_async;
    if (!async || !async->am_await) {
        PyErr_Format(PyExc_TypeError, "object %.100s can't be used in 'await' expression",
                     Py_TYPE(awaitable.ptr())->tp_name);
        throw py::error_already_set();
    }
    py::object iterator = py::reinterpret_steal<py::object>(async->am_await(awaitable.ptr()));
    if (!iterator) throw py::error_already_set();
    if (PyCoro_CheckExact(iterator.ptr()) || is_coroutine_generator(iterator)) {
        raise(PyExc_TypeError, "__await__() returned a coroutine");
    }
    if (!PyIter_Check(iterator.ptr())) {
        PyErr_Format(PyExc_TypeError, "__await__() returned non-iterator of type '%.100s'",
                     Py_TYPE(iterator.ptr())->tp_name);
        throw py::error_already_set();
    }
    return iterator;
}

py::object stop_iteration_value(py::handle stop) { return getattr(stop, kValue); }

// What the awaited object answers to send(value).
Arrival sent_to(py::handle iterator, py::handle value) {
    PyObject* result = nullptr;
    PySendResult kind = PyIter_Send(iterator.ptr(), value.ptr(), &result);
    if (kind == PYGEN_ERROR) return {kind, take_raised_exception()};
    return {kind, py::reinterpret_steal<py::object>(result)};
}

// What the awaited object answers to a method call (its throw): the value it yields, its
// result (the value of the StopIteration it raises), or the exception it raises.
Arrival answer_of(PyObject* returned) {
    if (returned) return {PYGEN_NEXT, py::reinterpret_steal<py::object>(returned)};
    py::object error = take_raised_exception();
    if (PyErr_GivenExceptionMatches(error.ptr(), PyExc_StopIteration)) {
        return {PYGEN_RETURN, stop_iteration_value(error)};
    }
    return {PYGEN_ERROR, std::move(error)};
}

// From 3.12 on, an await catches a StopIteration thrown in at it and takes its value as its
// result; before, the StopIteration goes on into the body.
bool caught_at_await([[maybe_unused]] py::handle exception) {
#if PY_VERSION_HEX >= 0x030C0000
    return PyErr_GivenExceptionMatches(exception.ptr(), PyExc_StopIteration);
#else
    return false;
#endif
}

// The body goes on from its await with what arrived there: a value yielded by the awaited
// object suspends it again, the await's result runs the rest of the body, and an
// exception raised at the await ends it (the body has no handler).
Outcome go_on(Coroutine& coroutine, Arrival arrived) {
    if (arrived.kind == PYGEN_NEXT) {
        coroutine.status = Status::suspended;
        return {PYGEN_NEXT, std::move(arrived.value)};
    }
    coroutine.awaiting = py::object();
    if (arrived.kind == PYGEN_ERROR && !caught_at_await(arrived.value)) {
        finish_with(coroutine, std::move(arrived.value));
    }
    py::object result;
    try {
        py::object awaited =
            arrived.kind == PYGEN_ERROR ? stop_iteration_value(arrived.value) : std::move(arrived.value);
        result = coroutine.then(state_of(coroutine), std::move(awaited));
    } catch (...) {
        finish_with_handled(coroutine);
    }
    finish(coroutine);
    return {PYGEN_RETURN, std::move(result)};
}

// The first send: the body calls what it awaits and sends None to its iterator.
Outcome start(Coroutine& coroutine) {
    coroutine.status = Status::running;
    try {
        coroutine.awaiting = awaitable_iterator(coroutine.awaits(state_of(coroutine)));
    } catch (...) {
        finish_with_handled(coroutine);
    }
    return go_on(coroutine, sent_to(coroutine.awaiting, py::none()));
}

Outcome send(Coroutine& coroutine, py::handle value) {
    refuse_if_running_or_finished(coroutine);
    if (coroutine.status == Status::created) {
        if (!value.is_none()) raise(PyExc_TypeError, "can't send non-None value to a just-started coroutine");
        return start(coroutine);
    }
    coroutine.status = Status::running;
    py::object awaiting = coroutine.awaiting;
    return go_on(coroutine, sent_to(awaiting, value));
}

// throw()'s arguments as given: (exception) or the older (type[, value[, traceback]]).
struct ThrowArguments {
    PyObject* const* items;
    Py_ssize_t count;

    py::handle type() const { return items[0]; }
    py::handle value() const { return count > 1 ? py::handle(items[1]) : py::handle(); }
    py::handle traceback() const { return count > 2 ? py::handle(items[2]) : py::handle(); }
};

// (type, value, traceback) made one exception instance by the interpreter's own
// normalisation: an instance of the type (or of a subclass) is kept, anything else becomes
// the argument of a new instance, and a failure to make one gives that failure instead.
py::object normalized_exception(py::handle type, py::handle value, py::handle traceback) {
    // The normalisation replaces owned references in place.
    PyObject* raw_type = py::reinterpret_borrow<py::object>(type).release().ptr();
    PyObject* raw_value = py::reinterpret_borrow<py::object>(value).release().ptr();
    PyObject* raw_traceback = py::reinterpret_borrow<py::object>(traceback).release().ptr();
    PyErr_NormalizeException(&raw_type, &raw_value, &raw_traceback);
    py::object normal_type = py::reinterpret_steal<py::object>(raw_type);
    py::object exception = py::reinterpret_steal<py::object>(raw_value);
    py::object exception_traceback = py::reinterpret_steal<py::object>(raw_traceback);
    if (!exception) throw py::error_already_set();
    // An instance passed as the value loses its own traceback, as it does in the interpreter.
    PyException_SetTraceback(exception.ptr(), exception_traceback ? exception_traceback.ptr() : Py_None);
    return exception;
}

// The exception that throw() raises where the body stands, checked and made an instance as
// the interpreter's throw does it; TypeError for arguments that cannot be raised.
py::object thrown_exception(const ThrowArguments& arguments) {
    py::handle type = arguments.type();
    py::handle value = arguments.value();
    py::handle traceback = arguments.traceback();
    if (traceback.is_none()) traceback = py::handle();
    if (traceback && !PyTraceBack_Check(traceback.ptr())) {
        raise(PyExc_TypeError, "throw() third argument must be a traceback object");
    }
    if (PyExceptionClass_Check(type.ptr())) return normalized_exception(type, value, traceback);
    if (!PyExceptionInstance_Check(type.ptr())) {
        PyErr_Format(PyExc_TypeError, "exceptions must be classes or instances deriving from BaseException, not %s",
                     Py_TYPE(type.ptr())->tp_name);
        throw py::error_already_set();
    }
    if (value && !value.is_none()) raise(PyExc_TypeError, "instance exception may not have a separate value");
    py::object exception = py::reinterpret_borrow<py::object>(type);
    if (traceback) PyException_SetTraceback(exception.ptr(), traceback.ptr());
    return exception;
}

// Closes the awaited object as the interpreter's coroutines do, through its close if it has
// one: the error that close raised, null when it closed. A failed look-up of close is only
// reported.
py::object close_awaited(py::handle awaiting) {
    py::object close = py::reinterpret_steal<py::object>(PyObject_GetAttr(awaiting.ptr(), kClose.get().ptr()));
    if (!close) {
        if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
            PyErr_Clear();
        } else {
            PyErr_WriteUnraisable(awaiting.ptr());
        }
        return py::object();
    }
    py::object closed = py::reinterpret_steal<py::object>(PyObject_CallNoArgs(close.ptr()));
    return closed ? py::object() : take_raised_exception();
}

// What throw() brings to the body at its await, as the interpreter's coroutines do it: a
// GeneratorExit closes the awaited object and then enters the body itself; anything else
// goes, with the arguments as given, to the awaited object's own throw when it has one,
// and only without one does the exception itself enter.
Arrival thrown_at_await(py::handle awaiting, const ThrowArguments& arguments) {
    if (PyErr_GivenExceptionMatches(arguments.type().ptr(), PyExc_GeneratorExit)) {
        py::object failure = close_awaited(awaiting);
        return {PYGEN_ERROR, failure ? std::move(failure) : thrown_exception(arguments)};
    }
    py::object throw_method = py::reinterpret_steal<py::object>(PyObject_GetAttr(awaiting.ptr(), kThrow.get().ptr()));
    if (!throw_method) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::error_already_set();
        PyErr_Clear();
        return {PYGEN_ERROR, thrown_exception(arguments)};
    }
    return answer_of(PyObject_Vectorcall(throw_method.ptr(), arguments.items, arguments.count, nullptr));
}

Outcome throw_at_await(Coroutine& coroutine, const ThrowArguments& arguments) {
    // Running meanwhile: what is looked up, called or made on the way may run code that
    // tries to resume us.
    coroutine.status = Status::running;
    py::object awaiting = coroutine.awaiting;
    Arrival arrived;
    try {
        arrived = thrown_at_await(awaiting, arguments);
    } catch (...) {
        // A failed look-up of throw, or arguments that cannot be raised: the body still waits.
        coroutine.status = Status::suspended;
        throw;
    }
    return go_on(coroutine, std::move(arrived));
}

// throw(exception), or the older throw(type[, value[, traceback]]).
Outcome throw_in(Coroutine& coroutine, const ThrowArguments& arguments) {
    if (arguments.count < 1) {
        PyErr_Format(PyExc_TypeError, "throw expected at least 1 argument, got %zd", arguments.count);
        throw py::error_already_set();
    }
    if (arguments.count > 3) {
        PyErr_Format(PyExc_TypeError, "throw expected at most 3 arguments, got %zd", arguments.count);
        throw py::error_already_set();
    }
#if PY_VERSION_HEX >= 0x030C0000
    // Warned once here, as the interpreter's coroutines warn; an awaited generator or
    // coroutine warns again when its own throw gets the arguments, as it does under the
    // interpreter's awaitables written in C.
    if (arguments.count > 1 &&
        PyErr_WarnEx(PyExc_DeprecationWarning,
                     "the (type, exc, tb) signature of throw() is deprecated, use the single-arg signature instead.",
                     1) < 0) {
        throw py::error_already_set();
    }
#endif
    if (coroutine.status == Status::suspended) return throw_at_await(coroutine, arguments);
    py::object exception = thrown_exception(arguments);
    refuse_if_running_or_finished(coroutine);
    // Raised where the body would begin, so the body never runs; before 3.12 the
    // interpreter applies PEP 479 to it there, later versions pass it on unchanged.
#if PY_VERSION_HEX < 0x030C0000
    finish_with(coroutine, std::move(exception));
#else
    finish(coroutine);
    set_raised_exception(std::move(exception));
    throw py::error_already_set();
#endif
}

// close(): the awaited object is closed first, then GeneratorExit goes through the body,
// which has no handler for it; what closing the awaited object raised enters the body at
// its await instead.
py::object close(Coroutine& coroutine) {
    if (coroutine.status == Status::running) raise(PyExc_ValueError, "coroutine already executing");
    if (coroutine.status != Status::suspended) {
        finish(coroutine);
        return py::none();
    }
    coroutine.status = Status::running;
    py::object awaiting = coroutine.awaiting;
    py::object failure = close_awaited(awaiting);
    if (!failure) {
        finish(coroutine);
        return py::none();
    }
    py::object result;
    try {
        result = go_on(coroutine, {PYGEN_ERROR, std::move(failure)}).value;
    } catch (py::error_already_set& error) {
        if (!error.matches(PyExc_GeneratorExit)) throw;
        return py::none();
    }
#if PY_VERSION_HEX >= 0x030D0000
    // The body finished after all (a StopIteration at the await): close() gives its result.
    return result;
#else
    return py::none();
#endif
}

// The method-call form of a step: the value yielded, or StopIteration carrying the result
// (made explicitly so that a tuple or an exception arrives intact).
template <class Step>
PyObject* method_result(Step&& step) noexcept {
    try {
        Outcome outcome = step();
        if (outcome.kind == PYGEN_NEXT) return outcome.value.release().ptr();
        if (outcome.value.is_none()) {
            PyErr_SetNone(PyExc_StopIteration);
        } else {
            PyErr_SetObject(PyExc_StopIteration, call(PyExc_StopIteration, {outcome.value}).ptr());
        }
        return nullptr;
    } catch (...) {
        translate_current_exception();
        return nullptr;
    }
}

// The protocol methods, for the coroutine and for the iterator that its __await__ gives:
// each a thin wrapper over one step.
using Target = Coroutine& (*)(PyObject* self);

template <Target target>
PySendResult am_send(PyObject* self, PyObject* argument, PyObject** result) {
    try {
        Outcome outcome = send(target(self), argument);
        *result = outcome.value.release().ptr();
        return outcome.kind;
    } catch (...) {
        translate_current_exception();
        *result = nullptr;
        return PYGEN_ERROR;
    }
}

template <Target target>
PyObject* send_method(PyObject* self, PyObject* argument) {
    return method_result([&] { return send(target(self), argument); });
}

template <Target target>
PyObject* throw_method(PyObject* self, PyObject* const* arguments, Py_ssize_t count) {
    return method_result([&] { return throw_in(target(self), {arguments, count}); });
}

template <Target target>
PyObject* close_method(PyObject* self, PyObject*) {
    return guard([&] { return close(target(self)); });
}

template <Target target>
PyObject* next_method(PyObject* self) {
    return send_method<target>(self, Py_None);
}

PyCFunction as_fastcall(PyObject* (*method)(PyObject*, PyObject* const*, Py_ssize_t)) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(method));
}

void coroutine_finalize(PyObject* self) {
    Coroutine& coroutine = coroutine_of(self);
    if (coroutine.status != Status::created && coroutine.status != Status::suspended) return;
    // Finalising may come between the raising of an error and its handling.
    py::object raised = take_raised_exception();
    if (coroutine.status == Status::created) {
        finish(coroutine);
        int warned =
            PyErr_WarnFormat(PyExc_RuntimeWarning, 1, "coroutine '%S' was never awaited", coroutine.qualname.ptr());
        if (warned < 0) PyErr_WriteUnraisable(self);
    } else {
        try {
            close(coroutine);
        } catch (...) {
            translate_current_exception();
            PyErr_WriteUnraisable(self);
        }
    }
    set_raised_exception(std::move(raised));
}

PyObject* coroutine_await(PyObject* self) {
    WrapperObject* wrapper = PyObject_GC_New(WrapperObject, &WrapperType);
    if (!wrapper) return nullptr;
    new (&wrapper->coroutine) py::object(py::reinterpret_borrow<py::object>(self));
    PyObject_GC_Track(wrapper);
    return reinterpret_cast<PyObject*>(wrapper);
}

int coroutine_traverse(PyObject* self, visitproc visit, void* arg) {
    const Coroutine& coroutine = coroutine_of(self);
    Py_VISIT(coroutine.name.ptr());
    Py_VISIT(coroutine.qualname.ptr());
    Py_VISIT(coroutine.state.ptr());
    Py_VISIT(coroutine.awaiting.ptr());
    return 0;
}

// Breaks cycles through the captured objects and the awaited object; the names stay for
// whatever still prints the coroutine.
int coroutine_clear(PyObject* self) {
    finish(coroutine_of(self));
    return 0;
}

void coroutine_dealloc(PyObject* self) {
    if (PyObject_CallFinalizerFromDealloc(self) < 0) return;  // resurrected by the finaliser
    PyObject_GC_UnTrack(self);
    CoroutineObject* object = reinterpret_cast<CoroutineObject*>(self);
    if (object->weakreflist) PyObject_ClearWeakRefs(self);
    object->coroutine.~Coroutine();
    PyObject_GC_Del(self);
}

PyObject* coroutine_repr(PyObject* self) {
    return PyUnicode_FromFormat("<coroutine object %U at %p>", coroutine_of(self).qualname.ptr(), self);
}

PyObject* get_name(PyObject* self, void*) { return py::object(coroutine_of(self).name).release().ptr(); }
PyObject* get_qualname(PyObject* self, void*) { return py::object(coroutine_of(self).qualname).release().ptr(); }
PyObject* get_running(PyObject* self, void*) { return PyBool_FromLong(coroutine_of(self).status == Status::running); }
PyObject* get_awaiting(PyObject* self, void*) {
    py::object awaiting = coroutine_of(self).awaiting ? coroutine_of(self).awaiting : py::none();
    return awaiting.release().ptr();
}

PyMethodDef coroutine_methods[] = {
    {"send", send_method<coroutine_of>, METH_O,
     "send(arg) -> send 'arg' into coroutine,\nreturn next iterated value or raise StopIteration."},
    {"throw", as_fastcall(throw_method<coroutine_of>), METH_FASTCALL,
     "throw(value)\nthrow(type[,value[,traceback]])\n\nRaise exception in coroutine."},
    {"close", close_method<coroutine_of>, METH_NOARGS, "close() -> raise GeneratorExit inside coroutine."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef coroutine_getset[] = {
    // One attribute a row.
    // clang-format off
    {"__name__", get_name, nullptr, nullptr, nullptr},
    {"__qualname__", get_qualname, nullptr, nullptr, nullptr},
    {"cr_running", get_running, nullptr, nullptr, nullptr},
    {"cr_await", get_awaiting, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
    // clang-format on
};

PyAsyncMethods coroutine_async = {coroutine_await, nullptr, nullptr, am_send<coroutine_of>};

// Slots not assigned here start as null. With neither tp_iter nor tp_iternext a coroutine cannot
// be iterated, only awaited or driven through its methods; that is why __await__ has to return the
// wrapper.
PyTypeObject CoroutineType = [] {
    PyTypeObject type{};
    Py_SET_REFCNT(reinterpret_cast<PyObject*>(&type), 1);
    type.tp_name = "native_coroutine";
    type.tp_basicsize = sizeof(CoroutineObject);
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC;
    type.tp_dealloc = coroutine_dealloc;
    type.tp_as_async = &coroutine_async;
    type.tp_repr = coroutine_repr;
    type.tp_traverse = coroutine_traverse;
    type.tp_clear = coroutine_clear;
    type.tp_weaklistoffset = offsetof(CoroutineObject, weakreflist);
    type.tp_methods = coroutine_methods;
    type.tp_getset = coroutine_getset;
    type.tp_finalize = coroutine_finalize;
    return type;
}();

// What __await__ returns: an iterator over the coroutine, as the interpreter's own
// coroutine wrapper is.
Coroutine& wrapped(PyObject* self) { return coroutine_of(reinterpret_cast<WrapperObject*>(self)->coroutine.ptr()); }

int wrapper_traverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(reinterpret_cast<WrapperObject*>(self)->coroutine.ptr());
    return 0;
}

void wrapper_dealloc(PyObject* self) {
    PyObject_GC_UnTrack(self);
    reinterpret_cast<WrapperObject*>(self)->coroutine.~object();
    PyObject_GC_Del(self);
}

PyMethodDef wrapper_methods[] = {
    {"send", send_method<wrapped>, METH_O, nullptr},
    {"throw", as_fastcall(throw_method<wrapped>), METH_FASTCALL, nullptr},
    {"close", close_method<wrapped>, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyAsyncMethods wrapper_async = {nullptr, nullptr, nullptr, am_send<wrapped>};

PyTypeObject WrapperType = [] {
    PyTypeObject type{};
    Py_SET_REFCNT(reinterpret_cast<PyObject*>(&type), 1);
    type.tp_name = "native_coroutine_wrapper";
    type.tp_basicsize = sizeof(WrapperObject);
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC;
    type.tp_dealloc = wrapper_dealloc;
    type.tp_as_async = &wrapper_async;
    type.tp_traverse = wrapper_traverse;
    type.tp_iter = PyObject_SelfIter;
    type.tp_iternext = next_method<wrapped>;
    type.tp_methods = wrapper_methods;
    return type;
}();

}  // namespace

void ready_coroutine_types() {
    if (PyType_Ready(&CoroutineType) < 0 || PyType_Ready(&WrapperType) < 0) throw py::error_already_set();
}

py::object make_coroutine(const Call& call, py::tuple state, Awaits awaits, Then then) {
    // Made for every call of a coroutine function: interned names, no new strings.
    py::object name = getattr(call.function(), kName);
    py::object qualname = getattr(call.function(), kQualname);
    CoroutineObject* object = PyObject_GC_New(CoroutineObject, &CoroutineType);
    if (!object) throw py::error_already_set();
    object->weakreflist = nullptr;
    new (&object->coroutine)
        Coroutine{std::move(name), std::move(qualname), std::move(state), py::object(), awaits, then, Status::created};
    PyObject_GC_Track(object);
    return py::reinterpret_steal<py::object>(reinterpret_cast<PyObject*>(object));
}

}  // namespace native
