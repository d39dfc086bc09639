/*
 * Implements a Python coroutine object whose body is a chain of C++ continuations instead of a
 * frame. make_coroutine stores the captured state and the first continuation; a send then runs
 * continuations until one awaits something that suspends or the body returns. While suspended,
 * sends and throws go to the awaited iterator, and what it finally returns is passed to the next
 * continuation. An error from the awaited object ends the coroutine, as continuations receive only
 * results. A separate wrapper type serves __await__ and forwards to the same coroutine.
 * ready_coroutine_types has to run before the first coroutine is made.
 */
#include "native/coroutine.h"

#include <cstddef>

#include "native/errors.h"
#include "native/names.h"

namespace native {

namespace {

// Goes from created to running at the first send, then between suspended and running at each step,
// until finished, which is final. Throw or close can take a created coroutine straight to
// finished.
enum class Status { created, suspended, running, finished };

// awaiting is set whenever the status is suspended, which the send, throw and close paths rely on
// without testing it. After finish both state and awaiting are null, while the names remain for
// repr and the finaliser's warning.
struct CoroutineObject {
    PyObject_HEAD
    PyObject* name;
    PyObject* qualname;
    PyObject* state;     // tuple of captured objects; cleared when finished
    PyObject* awaiting;  // the iterator being driven while suspended
    Continuation next;   // receives what `awaiting` returns (or starts the body)
    Status status;
    PyObject* weakreflist;
};

// Holds one strong reference and no status of its own, so two wrappers of one coroutine drive the
// same body.
struct WrapperObject {
    PyObject_HEAD
    PyObject* coroutine;
};

extern PyTypeObject CoroutineType;
extern PyTypeObject WrapperType;

CoroutineObject* as_coroutine(PyObject* object) { return reinterpret_cast<CoroutineObject*>(object); }

// The status changes first, so destructors run by the two clears find a coroutine that already
// refuses further sends. Calling it again on a finished coroutine changes nothing, which
// coroutine_close makes use of.
void finish(CoroutineObject* coroutine) {
    coroutine->status = Status::finished;
    coroutine->next = nullptr;
    Py_CLEAR(coroutine->awaiting);
    Py_CLEAR(coroutine->state);
}

// The body's error ends the coroutine; a StopIteration escaping it becomes RuntimeError.
PySendResult finish_with_error(CoroutineObject* coroutine) {
    finish(coroutine);
    // StopIteration is how send reports a normal return, so one that escaped the body would be
    // taken for its result.
    if (PyErr_ExceptionMatches(PyExc_StopIteration)) {
        PyObject *type, *value, *traceback;
        PyErr_Fetch(&type, &value, &traceback);
        PyErr_NormalizeException(&type, &value, &traceback);
        // PyErr_Fetch gives the traceback apart from the exception; it is attached here so the
        // cause still shows where it was raised.
        if (traceback) PyException_SetTraceback(value, traceback);
        Py_DECREF(type);
        Py_XDECREF(traceback);
        PyErr_SetString(PyExc_RuntimeError, "coroutine raised StopIteration");
        PyObject *new_type, *new_value, *new_traceback;
        PyErr_Fetch(&new_type, &new_value, &new_traceback);
        PyErr_NormalizeException(&new_type, &new_value, &new_traceback);
        // Cause and context each steal a reference, and the fetch supplied only one.
        Py_INCREF(value);
        PyException_SetCause(new_value, value);
        PyException_SetContext(new_value, value);
        PyErr_Restore(new_type, new_value, new_traceback);
    }
    return PYGEN_ERROR;
}

// 1 with *found set, 0 when the attribute is missing, -1 with the error set.
int optional_attribute(PyObject* object, const char* name, PyObject** found) {
    *found = PyObject_GetAttrString(object, name);
    if (*found) return 1;
    // Only AttributeError counts as absent; anything else the lookup raises is handed to the
    // caller.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
    PyErr_Clear();
    return 0;
}

// Recognises generators marked by types.coroutine, which may be awaited directly although they
// have no __await__. A failed lookup of the code object or its flags counts as no.
bool is_coroutine_generator(PyObject* object) {
    if (!PyGen_CheckExact(object)) return false;
    PyObject* code = PyObject_GetAttrString(object, "gi_code");
    if (!code) {
        PyErr_Clear();
        return false;
    }
    PyObject* flags = PyObject_GetAttrString(code, "co_flags");
    Py_DECREF(code);
    if (!flags) {
        PyErr_Clear();
        return false;
    }
    long value = PyLong_AsLong(flags);
    Py_DECREF(flags);
    // -1 has every bit set and would otherwise pass the flag test.
    return value != -1 && (value & CO_ITERABLE_COROUTINE);
}

// The iterator that `await awaitable` drives, found the way the interpreter finds it.
PyObject* awaitable_iterator(PyObject* awaitable) {
    // Returned with a reference of its own, so the caller can release awaitable in either case. A
    // CoroutineType object does not match here; it goes through am_await below, which gives its
    // wrapper.
    if (PyCoro_CheckExact(awaitable) || is_coroutine_generator(awaitable)) {
        Py_INCREF(awaitable);
        return awaitable;
    }
    PyAsyncMethods* async = Py_TYPE(awaitable)->tp_as_async;
    if (!async || !async->am_await) {
        PyErr_Format(PyExc_TypeError, "object %.100s can't be used in 'await' expression",
                     Py_TYPE(awaitable)->tp_name);
        return nullptr;
    }
    PyObject* iterator = async->am_await(awaitable);
    if (!iterator) return nullptr;
    if (PyCoro_CheckExact(iterator) || is_coroutine_generator(iterator)) {
        Py_DECREF(iterator);
        PyErr_SetString(PyExc_TypeError, "__await__() returned a coroutine");
        return nullptr;
    }
    if (!PyIter_Check(iterator)) {
        PyErr_Format(PyExc_TypeError, "__await__() returned non-iterator of type '%.100s'",
                     Py_TYPE(iterator)->tp_name);
        Py_DECREF(iterator);
        return nullptr;
    }
    return iterator;
}

// Runs continuations from `value` on until one suspends or the body ends.
PySendResult run_body(CoroutineObject* coroutine, PyObject* value, PyObject** result) {
    // Takes over the caller's reference to value, so no path out of the loop has to release it.
    py::object received = py::reinterpret_steal<py::object>(value);
    // A loop rather than recursion: an await that completes without suspending goes straight on to
    // the next continuation. If it returns 5, PyIter_Send answers PYGEN_RETURN with 5, received
    // becomes 5 and coroutine->next runs with it, at the same C stack depth.
    for (;;) {
        Continuation continuation = coroutine->next;
        PyObject* awaitable = nullptr;
        bool done = false;
        try {
            py::tuple state = py::reinterpret_borrow<py::tuple>(coroutine->state);
            Step step = continuation(state, std::move(received));
            done = step.finished();
            if (done) {
                *result = step.value().release().ptr();
            } else {
                awaitable = step.value().release().ptr();
                coroutine->next = step.then();
            }
        } catch (...) {
            // finish_with_error works on the Python error indicator, so a C++ exception is turned
            // into one first.
            translate_current_exception();
            return finish_with_error(coroutine);
        }
        if (done) {
            finish(coroutine);
            return PYGEN_RETURN;
        }
        PyObject* iterator = awaitable_iterator(awaitable);
        Py_DECREF(awaitable);
        if (!iterator) return finish_with_error(coroutine);
        // Stored before the first send, so cr_await and the collector see the iterator while it
        // runs.
        coroutine->awaiting = iterator;
        PyObject* yielded = nullptr;
        PySendResult sent = PyIter_Send(iterator, Py_None, &yielded);
        if (sent == PYGEN_NEXT) {
            coroutine->status = Status::suspended;
            *result = yielded;
            return PYGEN_NEXT;
        }
        Py_CLEAR(coroutine->awaiting);
        if (sent == PYGEN_ERROR) return finish_with_error(coroutine);
        received = py::reinterpret_steal<py::object>(yielded);
    }
}

// The awaited object answered `sent` (PyIter_Send or its throw): suspend, resume or fail.
PySendResult after_awaited(CoroutineObject* coroutine, PySendResult sent, PyObject* value, PyObject** result) {
    if (sent == PYGEN_NEXT) {
        coroutine->status = Status::suspended;
        *result = value;
        return PYGEN_NEXT;
    }
    Py_CLEAR(coroutine->awaiting);
    if (sent == PYGEN_ERROR) return finish_with_error(coroutine);
    return run_body(coroutine, value, result);
}

// True means the Python error is already set and the caller returns at once without touching the
// status. The running case stops the body or an awaited object from re-entering the coroutine,
// which is why the status is set to running before control leaves for either.
bool refuse_if_running_or_done(CoroutineObject* coroutine) {
    if (coroutine->status == Status::running) {
        PyErr_SetString(PyExc_ValueError, "coroutine already executing");
        return true;
    }
    if (coroutine->status == Status::finished) {
        PyErr_SetString(PyExc_RuntimeError, "cannot reuse already awaited coroutine");
        return true;
    }
    return false;
}

PySendResult coroutine_send_result(PyObject* self, PyObject* argument, PyObject** result) {
    CoroutineObject* coroutine = as_coroutine(self);
    *result = nullptr;
    if (refuse_if_running_or_done(coroutine)) return PYGEN_ERROR;
    if (coroutine->status == Status::created) {
        // No await is waiting yet that could receive a value.
        if (argument != Py_None) {
            PyErr_SetString(PyExc_TypeError, "can't send non-None value to a just-started coroutine");
            return PYGEN_ERROR;
        }
        coroutine->status = Status::running;
        // run_body takes over this reference.
        Py_INCREF(Py_None);
        return run_body(coroutine, Py_None, result);
    }
    coroutine->status = Status::running;
    PyObject* value = nullptr;
    PySendResult sent = PyIter_Send(coroutine->awaiting, argument, &value);
    return after_awaited(coroutine, sent, value, result);
}

// The value of the StopIteration being raised (None without one), the error cleared.
PyObject* take_stop_iteration_value() {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    // Gives null with an error set if reading the attribute fails; coroutine_throw_result then
    // ends the coroutine with that error.
    PyObject* result = value ? PyObject_GetAttrString(value, "value") : nullptr;
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    if (!result && !PyErr_Occurred()) {
        Py_INCREF(Py_None);
        result = Py_None;
    }
    return result;
}

// Throws `error` (an exception instance) in at the point where the coroutine waits.
PySendResult coroutine_throw_result(PyObject* self, PyObject* error, PyObject** result) {
    CoroutineObject* coroutine = as_coroutine(self);
    *result = nullptr;
    if (refuse_if_running_or_done(coroutine)) return PYGEN_ERROR;
    if (coroutine->status == Status::created) {
        // Raised where the body would begin, so the body never runs; before 3.12 the
        // interpreter applies PEP 479 to it there, later versions pass it on unchanged.
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error)), error);
#if PY_VERSION_HEX < 0x030C0000
        return finish_with_error(coroutine);
#else
        finish(coroutine);
        return PYGEN_ERROR;
#endif
    }
    coroutine->status = Status::running;
    PyObject* awaiting = coroutine->awaiting;
    // GeneratorExit is delivered by closing the awaited object, not through its throw; if close
    // itself raises, that error replaces the GeneratorExit.
    if (PyErr_GivenExceptionMatches(error, PyExc_GeneratorExit)) {
        PyObject* close = nullptr;
        if (optional_attribute(awaiting, "close", &close) < 0) return finish_with_error(coroutine);
        if (close) {
            PyObject* closed = PyObject_CallNoArgs(close);
            Py_DECREF(close);
            if (!closed) return finish_with_error(coroutine);
            Py_DECREF(closed);
        }
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error)), error);
        return finish_with_error(coroutine);
    }
    PyObject* throw_method = nullptr;
    if (optional_attribute(awaiting, "throw", &throw_method) < 0) return finish_with_error(coroutine);
    // An awaited iterator without throw cannot handle the error, so it is raised at the await and
    // ends the coroutine.
    if (!throw_method) {
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error)), error);
        return finish_with_error(coroutine);
    }
    // Three outcomes follow: a yielded value keeps the coroutine suspended; StopIteration means
    // the awaited object dealt with the error and returned, so the body goes on with that value;
    // another exception ends the coroutine.
    PyObject* yielded = PyObject_CallOneArg(throw_method, error);
    Py_DECREF(throw_method);
    if (yielded) return after_awaited(coroutine, PYGEN_NEXT, yielded, result);
    if (!PyErr_ExceptionMatches(PyExc_StopIteration)) return after_awaited(coroutine, PYGEN_ERROR, nullptr, result);
    PyObject* value = take_stop_iteration_value();
    if (!value) return after_awaited(coroutine, PYGEN_ERROR, nullptr, result);
    return after_awaited(coroutine, PYGEN_RETURN, value, result);
}

// The method-call form of a send result: a yielded value, or StopIteration carrying the
// return value (set explicitly so that a tuple or an exception arrives intact).
PyObject* as_method_result(PySendResult sent, PyObject* value) {
    if (sent == PYGEN_NEXT) return value;
    if (sent == PYGEN_ERROR) return nullptr;
    if (value == Py_None) {
        Py_DECREF(value);
        PyErr_SetNone(PyExc_StopIteration);
        return nullptr;
    }
    // Returning (1, 2) has to give StopIteration((1, 2)), whose value is the tuple; setting the
    // tuple directly would unpack it into two arguments and leave value as 1.
    PyObject* stop = PyObject_CallOneArg(PyExc_StopIteration, value);
    Py_DECREF(value);
    if (stop) {
        PyErr_SetObject(PyExc_StopIteration, stop);
        Py_DECREF(stop);
    }
    return nullptr;
}

PyObject* coroutine_send(PyObject* self, PyObject* argument) {
    PyObject* value = nullptr;
    PySendResult sent = coroutine_send_result(self, argument, &value);
    return as_method_result(sent, value);
}

// throw(exception) or the older throw(type[, value[, traceback]]).
PyObject* coroutine_throw(PyObject* self, PyObject* const* arguments, Py_ssize_t count) {
    if (count < 1 || count > 3) {
        PyErr_Format(PyExc_TypeError, "throw expected at least 1 argument, got %zd", count);
        return nullptr;
    }
    PyObject* type = arguments[0];
    PyObject* value = count > 1 ? arguments[1] : nullptr;
    PyObject* traceback = count > 2 ? arguments[2] : nullptr;
    if (traceback == Py_None) traceback = nullptr;
    if (traceback && !PyTraceBack_Check(traceback)) {
        PyErr_SetString(PyExc_TypeError, "throw() third argument must be a traceback object");
        return nullptr;
    }
    PyObject* error = nullptr;
    if (PyExceptionInstance_Check(type)) {
        if (value && value != Py_None) {
            PyErr_SetString(PyExc_TypeError, "instance exception may not have a separate value");
            return nullptr;
        }
        Py_INCREF(type);
        error = type;
    } else if (PyExceptionClass_Check(type)) {
        PyObject* error_type = type;
        PyObject* error_value = value;
        PyObject* error_traceback = nullptr;
        Py_INCREF(error_type);
        Py_XINCREF(error_value);
        // Instantiates the class: no value or None calls it without arguments, a tuple gives the
        // argument list, an instance of the class is used as it is. Should the constructor raise,
        // its exception is thrown in instead.
        PyErr_NormalizeException(&error_type, &error_value, &error_traceback);
        Py_XDECREF(error_type);
        Py_XDECREF(error_traceback);
        if (!error_value) return nullptr;
        error = error_value;
    } else {
        PyErr_Format(PyExc_TypeError, "exceptions must be classes or instances deriving from BaseException, not %s",
                     Py_TYPE(type)->tp_name);
        return nullptr;
    }
    if (traceback) PyException_SetTraceback(error, traceback);
    PyObject* result = nullptr;
    PySendResult sent = coroutine_throw_result(self, error, &result);
    Py_DECREF(error);
    return as_method_result(sent, result);
}

PyObject* coroutine_close(PyObject* self, PyObject*) {
    CoroutineObject* coroutine = as_coroutine(self);
    if (coroutine->status == Status::running) {
        PyErr_SetString(PyExc_ValueError, "coroutine already executing");
        return nullptr;
    }
    // Created or finished: there is nothing to unwind. A created coroutine closed this way becomes
    // finished, so the finaliser gives no warning for it.
    if (coroutine->status != Status::suspended) {
        finish(coroutine);
        Py_RETURN_NONE;
    }
    // The awaited object is closed first; the body has no handler for GeneratorExit.
    coroutine->status = Status::running;
    PyObject* close = nullptr;
    int found = optional_attribute(coroutine->awaiting, "close", &close);
    PyObject* closed = found > 0 ? PyObject_CallNoArgs(close) : nullptr;
    Py_XDECREF(close);
    // Happens before the failure check, so the coroutine ends even when the awaited object's close
    // raised.
    finish(coroutine);
    if (found < 0 || (found > 0 && !closed)) return nullptr;
    Py_XDECREF(closed);
    Py_RETURN_NONE;
}

// One that was never started gives a warning; one left suspended is closed, so that the awaited
// object can clean up. The other two states need nothing.
void coroutine_finalize(PyObject* self) {
    CoroutineObject* coroutine = as_coroutine(self);
    if (coroutine->status != Status::created && coroutine->status != Status::suspended) return;
    PyObject *type, *value, *traceback;
    // A finaliser may run while another exception is on its way, so that one is set aside and
    // restored at the end.
    PyErr_Fetch(&type, &value, &traceback);
    if (coroutine->status == Status::created) {
        finish(coroutine);
        // Warnings can be configured to raise; no caller could catch an error here, so it is
        // reported as unraisable.
        if (PyErr_WarnFormat(PyExc_RuntimeWarning, 1, "coroutine '%S' was never awaited", coroutine->qualname) < 0) {
            PyErr_WriteUnraisable(self);
        }
    } else {
        PyObject* closed = coroutine_close(self, nullptr);
        if (closed) {
            Py_DECREF(closed);
        } else {
            PyErr_WriteUnraisable(self);
        }
    }
    PyErr_Restore(type, value, traceback);
}

PyObject* coroutine_await(PyObject* self) {
    WrapperObject* wrapper = PyObject_GC_New(WrapperObject, &WrapperType);
    if (!wrapper) return nullptr;
    Py_INCREF(self);
    wrapper->coroutine = self;
    PyObject_GC_Track(wrapper);
    return reinterpret_cast<PyObject*>(wrapper);
}

// Reports the owned references so that the collector can find cycles, for example a captured
// object that refers back to the coroutine. A new owned field belongs here and in coroutine_clear.
int coroutine_traverse(PyObject* self, visitproc visit, void* arg) {
    CoroutineObject* coroutine = as_coroutine(self);
    Py_VISIT(coroutine->name);
    Py_VISIT(coroutine->qualname);
    Py_VISIT(coroutine->state);
    Py_VISIT(coroutine->awaiting);
    return 0;
}

int coroutine_clear(PyObject* self) {
    CoroutineObject* coroutine = as_coroutine(self);
    Py_CLEAR(coroutine->name);
    Py_CLEAR(coroutine->qualname);
    Py_CLEAR(coroutine->state);
    Py_CLEAR(coroutine->awaiting);
    return 0;
}

void coroutine_dealloc(PyObject* self) {
    // Comes first, while the fields are intact and the finaliser can still close the awaited
    // object.
    if (PyObject_CallFinalizerFromDealloc(self) < 0) return;  // resurrected by the finaliser
    // Untracked before the fields are cleared, so a collection triggered by those releases does
    // not visit a half-dismantled object.
    PyObject_GC_UnTrack(self);
    if (as_coroutine(self)->weakreflist) PyObject_ClearWeakRefs(self);
    coroutine_clear(self);
    PyObject_GC_Del(self);
}

PyObject* coroutine_repr(PyObject* self) {
    return PyUnicode_FromFormat("<coroutine object %U at %p>", as_coroutine(self)->qualname, self);
}

PyObject* get_name(PyObject* self, void*) {
    Py_INCREF(as_coroutine(self)->name);
    return as_coroutine(self)->name;
}
PyObject* get_qualname(PyObject* self, void*) {
    Py_INCREF(as_coroutine(self)->qualname);
    return as_coroutine(self)->qualname;
}
PyObject* get_running(PyObject* self, void*) { return PyBool_FromLong(as_coroutine(self)->status == Status::running); }
PyObject* get_awaiting(PyObject* self, void*) {
    PyObject* awaiting = as_coroutine(self)->awaiting ? as_coroutine(self)->awaiting : Py_None;
    Py_INCREF(awaiting);
    return awaiting;
}

PyMethodDef coroutine_methods[] = {
    {"send", coroutine_send, METH_O, "send(arg) -> send 'arg' into coroutine,\nreturn next iterated value or raise StopIteration."},
    {"throw", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(coroutine_throw)), METH_FASTCALL,
     "throw(value)\nthrow(type[,value[,traceback]])\n\nRaise exception in coroutine."},
    {"close", coroutine_close, METH_NOARGS, "close() -> raise GeneratorExit inside coroutine."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef coroutine_getset[] = {
    {"__name__", get_name, nullptr, nullptr, nullptr},
    {"__qualname__", get_qualname, nullptr, nullptr, nullptr},
    {"cr_running", get_running, nullptr, nullptr, nullptr},
    {"cr_await", get_awaiting, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The last slot lets PyIter_Send get a return value directly, without a StopIteration being
// created and taken apart.
PyAsyncMethods coroutine_async = {coroutine_await, nullptr, nullptr, coroutine_send_result};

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
CoroutineObject* wrapped(PyObject* self) { return as_coroutine(reinterpret_cast<WrapperObject*>(self)->coroutine); }

PyObject* wrapper_next(PyObject* self) {
    return coroutine_send(reinterpret_cast<PyObject*>(wrapped(self)), Py_None);
}
PyObject* wrapper_send(PyObject* self, PyObject* argument) {
    return coroutine_send(reinterpret_cast<PyObject*>(wrapped(self)), argument);
}
PyObject* wrapper_throw(PyObject* self, PyObject* const* arguments, Py_ssize_t count) {
    return coroutine_throw(reinterpret_cast<PyObject*>(wrapped(self)), arguments, count);
}
PyObject* wrapper_close(PyObject* self, PyObject*) {
    return coroutine_close(reinterpret_cast<PyObject*>(wrapped(self)), nullptr);
}
// Used when one of these coroutines awaits another: awaitable_iterator gets the wrapper, and
// PyIter_Send reaches this function through am_send.
PySendResult wrapper_send_result(PyObject* self, PyObject* argument, PyObject** result) {
    return coroutine_send_result(reinterpret_cast<PyObject*>(wrapped(self)), argument, result);
}

int wrapper_traverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(reinterpret_cast<WrapperObject*>(self)->coroutine);
    return 0;
}

void wrapper_dealloc(PyObject* self) {
    PyObject_GC_UnTrack(self);
    Py_CLEAR(reinterpret_cast<WrapperObject*>(self)->coroutine);
    PyObject_GC_Del(self);
}

PyMethodDef wrapper_methods[] = {
    {"send", wrapper_send, METH_O, nullptr},
    {"throw", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(wrapper_throw)), METH_FASTCALL, nullptr},
    {"close", wrapper_close, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyAsyncMethods wrapper_async = {nullptr, nullptr, nullptr, wrapper_send_result};

// Has no tp_clear: a cycle through a wrapper also passes through its coroutine, whose own tp_clear
// breaks it.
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
    type.tp_iternext = wrapper_next;
    type.tp_methods = wrapper_methods;
    return type;
}();

}  // namespace

void ready_coroutine_types() {
    if (PyType_Ready(&CoroutineType) < 0 || PyType_Ready(&WrapperType) < 0) throw py::error_already_set();
}

// Runs none of the body: start waits for the first send, which is why an unused coroutine can be
// reported as never awaited.
py::object make_coroutine(const Call& call, py::tuple state, Continuation start) {
    // Made for every call of a coroutine function: interned names, no new strings.
    static const Name name_attribute("__name__");
    static const Name qualname_attribute("__qualname__");
    // Both lookups can raise, so they come before the allocation, when there is no half-filled
    // object to take apart.
    py::object name = getattr(call.function(), name_attribute);
    py::object qualname = getattr(call.function(), qualname_attribute);
    // PyObject_GC_New leaves the fields after the object header uninitialised, so each one is
    // assigned before tracking lets the collector traverse them.
    CoroutineObject* coroutine = PyObject_GC_New(CoroutineObject, &CoroutineType);
    if (!coroutine) throw py::error_already_set();
    coroutine->name = name.release().ptr();
    coroutine->qualname = qualname.release().ptr();
    coroutine->state = state.release().ptr();
    coroutine->awaiting = nullptr;
    coroutine->next = start;
    coroutine->status = Status::created;
    coroutine->weakreflist = nullptr;
    PyObject_GC_Track(coroutine);
    return py::reinterpret_steal<py::object>(reinterpret_cast<PyObject*>(coroutine));
}

}  // namespace native
