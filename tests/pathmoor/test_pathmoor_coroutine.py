"""The coroutine that _dispatch returns, driven by hand and by asyncio: it suspends only
while the body is read, passes send, throw and close through to what it awaits, and
otherwise behaves as an `async def` coroutine does."""

import asyncio
import contextlib
import copy
import gc
import sys
import traceback
import types
import warnings

import pytest
from starlette.requests import Request

import Pathmoor
from pathmoor_apps import body_receiver, call_app, http_scope, routed_app


class Chunked:
    """A body awaitable that suspends once per chunk marker and records how it ended."""

    def __init__(self, suspensions=2, body=b"body", recover_from=None):
        self.suspensions, self.body, self.recover_from = suspensions, body, recover_from
        self.ended_by = None

    def steps(self):
        try:
            for index in range(self.suspensions):
                yield ("chunk", index)
        except BaseException as error:
            self.ended_by = type(error)
            if self.recover_from and isinstance(error, self.recover_from):
                return b"recovered"
            raise
        return self.body

    def __await__(self):
        return self.steps()


def as_native_coroutine(chunked):
    async def body():
        return await chunked

    return body()


def as_generator_coroutine(chunked):
    @types.coroutine
    def body():
        return (yield from chunked.steps())

    return body()


AWAITABLE_KINDS = {
    "object with __await__": lambda chunked: chunked,
    "async def coroutine": as_native_coroutine,
    "generator-based coroutine": as_generator_coroutine,
}


class BodyRequest:
    """What _dispatch reads of a request, with a body awaitable chosen by the test."""

    def __init__(self, awaitable, path="/echo"):
        self.awaitable = awaitable
        self.url = types.SimpleNamespace(path=path)
        self.method = "POST"
        self.query_params = {}
        self.headers = {}

    def body(self):
        return self.awaitable


def echo(sender, req, res):
    res.Content = req.Content


@pytest.fixture
def echoing(web):
    web.add_action("echo", "/echo", "POST", echo)
    return web


def run_to_end(coroutine, sent=None):
    with pytest.raises(StopIteration) as stop:
        coroutine.send(sent)
    return stop.value.value


@pytest.mark.parametrize("kind", AWAITABLE_KINDS)
def test_suspends_while_the_body_is_read_and_passes_values_through(echoing, kind):
    coroutine = echoing._dispatch(BodyRequest(AWAITABLE_KINDS[kind](Chunked(2, b"two chunks"))))
    assert coroutine.send(None) == ("chunk", 0)
    assert coroutine.cr_running is False and coroutine.cr_await is not None
    assert coroutine.send(None) == ("chunk", 1)
    response = run_to_end(coroutine)
    assert type(response) is Pathmoor.Response and response.body == b"two chunks"
    assert coroutine.cr_await is None


def test_body_ready_at_once_never_suspends(echoing):
    response = run_to_end(echoing._dispatch(BodyRequest(Chunked(0, b"ready"))))
    assert response.body == b"ready"


@pytest.mark.parametrize("kind", AWAITABLE_KINDS)
def test_throw_while_suspended_goes_to_the_awaited_object(echoing, kind):
    chunked = Chunked(2, recover_from=KeyError)
    coroutine = echoing._dispatch(BodyRequest(AWAITABLE_KINDS[kind](chunked)))
    coroutine.send(None)
    with pytest.raises(StopIteration) as stop:
        coroutine.throw(KeyError("into the body read"))
    assert chunked.ended_by is KeyError
    assert stop.value.value.body == b"recovered"


@pytest.mark.parametrize("kind", AWAITABLE_KINDS)
def test_unhandled_throw_finishes_the_coroutine(echoing, kind):
    chunked = Chunked(2)
    coroutine = echoing._dispatch(BodyRequest(AWAITABLE_KINDS[kind](chunked)))
    coroutine.send(None)
    failure = ValueError("not handled")
    with pytest.raises(ValueError) as raised:
        coroutine.throw(failure)
    assert raised.value is failure and chunked.ended_by is ValueError
    with pytest.raises(RuntimeError, match="cannot reuse already awaited coroutine"):
        coroutine.send(None)


async def dispatch_in_python(request):
    """_dispatch's shape as an async def: the interpreter's own coroutine, whose answers to
    send, throw and close the native one must give too."""
    body = await request.body()
    return body.decode()


MISSING, BROKEN = "missing", "broken"


class Awaited:
    """An awaitable whose __await__ gives a plain iterator, so that throw and close reach
    methods of ours. Each records the arguments it gets; its first call then raises or
    returns what the test gave (made by a callable, fresh for every run). MISSING leaves
    the method out, BROKEN makes its look-up fail."""

    def __init__(self, throw=lambda: None, close=lambda: None):
        self.answers = {"throw": throw, "close": close}
        self.calls = []

    def __await__(self):
        return self

    def __next__(self):
        return "chunk"

    def method(self, name):
        answer = self.answers[name]
        if answer == MISSING:
            raise AttributeError(name)
        if answer == BROKEN:
            raise LookupError(f"look-up of {name}")

        def call(*args):
            self.calls.append((name, args))
            if len(self.calls) > 1:
                return None
            given = answer()
            if isinstance(given, BaseException):
                raise given
            return given

        return call

    throw = property(lambda self: self.method("throw"))
    close = property(lambda self: self.method("close"))


def as_seen(step):
    """What a step gives, comparable between _dispatch and its mirror: a value, a return
    (the answer's text) or an exception (its type and text)."""
    try:
        value = step()
    except StopIteration as stop:
        answer = stop.value
        return ("returned", answer.body.decode() if isinstance(answer, Pathmoor.Response) else answer)
    except BaseException as error:
        return ("raised", type(error), str(error))
    return ("gave", value.body.decode() if isinstance(value, Pathmoor.Response) else value)


@contextlib.contextmanager
def unraisable_errors():
    reported, previous = [], sys.unraisablehook
    sys.unraisablehook = lambda report: reported.append((type(report.exc_value), str(report.exc_value)))
    try:
        yield reported
    finally:
        sys.unraisablehook = previous


def comparable(value):
    """Exceptions, which compare by identity, as their type and text, also inside containers."""
    if isinstance(value, BaseException):
        return (type(value), str(value))
    if isinstance(value, (list, tuple)):
        return type(value)(comparable(item) for item in value)
    if isinstance(value, dict):
        return {key: comparable(item) for key, item in value.items()}
    return value


def both_ways(web, make_source, action, kind="object with __await__", observe=lambda source: source.calls):
    """Suspends _dispatch and its Python mirror at the body read, applies the action to each
    and sends once more; asserts that both saw the same and returns what _dispatch saw."""
    seen = []
    for start in (web._dispatch, dispatch_in_python):
        source = make_source()
        coroutine = start(BodyRequest(AWAITABLE_KINDS[kind](source)))
        coroutine.send(None)
        with warnings.catch_warnings(record=True) as caught, unraisable_errors() as unraisable:
            warnings.simplefilter("always")
            outcome = as_seen(lambda: action(coroutine))
        after = as_seen(lambda: coroutine.send(None))
        observed = copy.copy(observe(source))
        coroutine.close()
        seen.append({
            "outcome": outcome,
            "send after": after,
            "awaited object saw": observed,
            "warnings": [(warning.category, str(warning.message)) for warning in caught],
            "unraisable": unraisable,
        })
    native, python = seen
    assert comparable(native) == comparable(python)
    return native


@pytest.mark.parametrize("kind", ["object with __await__", "async def coroutine", "generator-based coroutine"])
def test_throw_of_a_non_exception_fails_in_the_awaited_object_and_finishes(echoing, kind):
    seen = both_ways(echoing, lambda: Chunked(2), lambda c: c.throw(5), kind, observe=lambda chunked: chunked.ended_by)
    assert seen["outcome"] == ("raised", TypeError, "exceptions must be classes or instances deriving from BaseException, not int")
    assert seen["send after"] == ("raised", RuntimeError, "cannot reuse already awaited coroutine")


@pytest.mark.parametrize(
    "arguments",
    [(5,), (KeyError("v"),), (KeyError, "v"), (KeyError, KeyError("v"), None)],
    ids=["not an exception", "instance", "type and value", "type, instance and traceback"],
)
def test_throw_hands_its_arguments_to_the_awaited_throw_as_given(echoing, arguments):
    seen = both_ways(echoing, Awaited, lambda c: c.throw(*arguments))
    assert seen["awaited object saw"] == [("throw", arguments)]
    assert seen["outcome"] == ("gave", None) and seen["send after"] == ("gave", "chunk")
    deprecated = len(arguments) > 1 and sys.version_info >= (3, 12)
    assert [category for category, _ in seen["warnings"]] == ([DeprecationWarning] if deprecated else [])


@pytest.mark.parametrize(
    "awaited, action",
    [
        (lambda: Awaited(throw=lambda: KeyError("from throw")), lambda c: c.throw(ValueError("in"))),
        (lambda: Awaited(throw=lambda: StopIteration(b"from throw")), lambda c: c.throw(ValueError("in"))),
        (lambda: Awaited(throw=lambda: "yielded"), lambda c: c.throw(ValueError("in"))),
        (lambda: Awaited(throw=BROKEN), lambda c: c.throw(ValueError("in"))),
        (lambda: Awaited(throw=MISSING), lambda c: c.throw(ValueError("in"))),
        (lambda: Awaited(throw=MISSING), lambda c: c.throw(5)),
        (lambda: Awaited(throw=MISSING), lambda c: c.throw(KeyError("k"), "separate value")),
        (lambda: Awaited(throw=MISSING), lambda c: c.throw(KeyError, "v", "not a traceback")),
        (lambda: Awaited(throw=MISSING), lambda c: c.throw(LookupError, KeyError("subclass instance"))),
        (lambda: Awaited(throw=MISSING), lambda c: c.throw(StopIteration(b"thrown"))),
        (lambda: Awaited(close=lambda: KeyError("from close")), lambda c: c.throw(GeneratorExit)),
        (lambda: Awaited(close=lambda: StopIteration(b"from close")), lambda c: c.throw(GeneratorExit)),
        (lambda: Awaited(close=BROKEN), lambda c: c.throw(GeneratorExit("bye"))),
        (lambda: Awaited(), lambda c: c.throw(GeneratorExit(), "separate value")),
        (lambda: Awaited(), lambda c: c.throw()),
        (lambda: Awaited(), lambda c: c.throw(KeyError, "v", None, "fourth")),
    ],
    ids=[
        "awaited throw raises: that error finishes",
        "awaited throw returns: its value is the await's result",
        "awaited throw yields: still suspended",
        "look-up of throw fails: still suspended",
        "no throw: the exception enters at the await",
        "no throw, not an exception: still suspended",
        "no throw, instance with a value: still suspended",
        "no throw, bad traceback: still suspended",
        "no throw, a subclass instance as the value is raised itself",
        "no throw, StopIteration enters at the await",
        "GeneratorExit: what close raises enters at the await",
        "GeneratorExit: close raises StopIteration",
        "GeneratorExit: a failed look-up of close is only reported",
        "GeneratorExit with a value: closed, then refused",
        "no arguments",
        "four arguments",
    ],
)
def test_throw_while_suspended_answers_as_an_async_def_coroutine(echoing, awaited, action):
    both_ways(echoing, awaited, action)


@pytest.mark.parametrize(
    "awaited",
    [
        lambda: Awaited(),
        lambda: Awaited(close=MISSING),
        lambda: Awaited(close=BROKEN),
        lambda: Awaited(close=lambda: KeyError("from close")),
        lambda: Awaited(close=lambda: GeneratorExit("from close")),
        lambda: Awaited(close=lambda: StopIteration(b"from close")),
    ],
    ids=[
        "awaited object closes",
        "awaited object without close",
        "a failed look-up of close is only reported",
        "what close raises enters at the await",
        "close raises GeneratorExit",
        "close raises StopIteration",
    ],
)
def test_close_while_suspended_answers_as_an_async_def_coroutine(echoing, awaited):
    both_ways(echoing, awaited, lambda c: c.close())


@pytest.mark.parametrize("started", [False, True], ids=["before the start", "while suspended"])
def test_a_thrown_exception_takes_no_context_from_the_caller(echoing, started):
    for coroutine in (echoing._dispatch(BodyRequest(Awaited(throw=MISSING))),
                      dispatch_in_python(BodyRequest(Awaited(throw=MISSING)))):
        if started:
            coroutine.send(None)
        try:
            raise IndexError("handled by the caller")
        except IndexError:
            with pytest.raises(ValueError) as raised:
                coroutine.throw(ValueError("thrown"))
        assert raised.value.__context__ is None


@pytest.mark.parametrize("arguments, keeps_its_traceback", [
    (lambda error: (error,), True),
    (lambda error: (KeyError, error), False),
], ids=["instance", "type and instance"])
def test_a_thrown_instance_keeps_its_traceback_only_when_thrown_alone(echoing, arguments, keeps_its_traceback):
    def raised_before():
        raise KeyError("raised before")

    for coroutine in (echoing._dispatch(BodyRequest(Awaited(throw=MISSING))),
                      dispatch_in_python(BodyRequest(Awaited(throw=MISSING)))):
        coroutine.send(None)
        with pytest.raises(KeyError) as earlier:
            raised_before()
        with warnings.catch_warnings(), pytest.raises(KeyError) as raised:
            warnings.simplefilter("ignore", DeprecationWarning)
            coroutine.throw(*arguments(earlier.value))
        frames = [frame.name for frame in traceback.extract_tb(raised.value.__traceback__)]
        assert ("raised_before" in frames) is keeps_its_traceback


@pytest.mark.parametrize("finish", [lambda c: c.close(), lambda c: c.throw(GeneratorExit)])
def test_close_and_generator_exit_close_the_awaited_object_first(echoing, finish):
    chunked = Chunked(2)
    coroutine = echoing._dispatch(BodyRequest(chunked))
    coroutine.send(None)
    try:
        finish(coroutine)
    except GeneratorExit:
        pass
    assert chunked.ended_by is GeneratorExit
    with pytest.raises(RuntimeError, match="cannot reuse"):
        coroutine.send(None)
    assert coroutine.close() is None


@pytest.mark.parametrize(
    "misuse, error, message",
    [
        (lambda c: c.send("first"), TypeError, "can't send non-None value to a just-started coroutine"),
        (lambda c: (run_to_end(c), c.send(None)), RuntimeError, "cannot reuse already awaited coroutine"),
        (lambda c: (run_to_end(c), c.throw(ValueError)), RuntimeError, "cannot reuse already awaited coroutine"),
        (lambda c: (c.close(), c.send(None)), RuntimeError, "cannot reuse already awaited coroutine"),
        (lambda c: c.throw(ValueError("before the start")), ValueError, "before the start"),
        (lambda c: c.throw(1), TypeError, "exceptions must be classes or instances deriving from BaseException"),
    ],
)
def test_misuse_raises_as_a_native_coroutine_does(echoing, misuse, error, message):
    coroutine = echoing._dispatch(BodyRequest(Chunked(0)))
    with pytest.raises(error, match=message):
        misuse(coroutine)
    coroutine.close()


def test_throw_before_the_start_never_runs_the_body(echoing):
    request = BodyRequest(Chunked(0))
    request.body = None  # calling it would fail
    coroutine = echoing._dispatch(request)
    with pytest.raises(KeyError):
        coroutine.throw(KeyError("k"))
    with pytest.raises(RuntimeError, match="cannot reuse"):
        coroutine.send(None)


@pytest.mark.parametrize(
    "awaitable, message",
    [
        (42, "object int can't be used in 'await' expression"),
        (types.SimpleNamespace(__await__=None), "can't be used in 'await' expression"),
    ],
)
def test_a_body_that_is_not_awaitable_fails_as_await_does(echoing, awaitable, message):
    with pytest.raises(TypeError, match=message):
        echoing._dispatch(BodyRequest(awaitable)).send(None)


def test_await_must_give_an_iterator(echoing):
    class BadAwait:
        def __await__(self):
            return 42

    with pytest.raises(TypeError, match="__await__\\(\\) returned non-iterator of type 'int'"):
        echoing._dispatch(BodyRequest(BadAwait())).send(None)


def test_stop_iteration_from_a_handler_becomes_runtime_error(web):
    def handler(sender, req, res):
        raise StopIteration("from the handler")

    web.add_action("stop", "/echo", "POST", handler)
    with pytest.raises(RuntimeError, match="coroutine raised StopIteration") as raised:
        web._dispatch(BodyRequest(Chunked(0))).send(None)
    assert isinstance(raised.value.__cause__, StopIteration)


def test_a_handler_resending_its_own_coroutine_is_refused(web):
    running = []

    def handler(sender, req, res):
        running[0].send(None)

    web.add_action("reenter", "/echo", "POST", handler)
    running.append(web._dispatch(BodyRequest(Chunked(0))))
    with pytest.raises(ValueError, match="coroutine already executing"):
        running[0].send(None)


def test_unawaited_coroutine_warns_and_never_reads_the_body(web):
    read = []
    request = BodyRequest(Chunked(0))
    request.body = lambda: read.append(True)
    with pytest.warns(RuntimeWarning, match="coroutine 'TWebModule._dispatch' was never awaited"):
        web._dispatch(request)
        gc.collect()
    assert read == []


def test_dropping_a_suspended_coroutine_closes_the_awaited_object(echoing):
    chunked = Chunked(3)
    coroutine = echoing._dispatch(BodyRequest(chunked))
    coroutine.send(None)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        del coroutine
        gc.collect()
    assert chunked.ended_by is GeneratorExit


def test_await_syntax_and_the_wrapper_iterator(echoing):
    async def outer():
        return await echoing._dispatch(BodyRequest(as_native_coroutine(Chunked(1, b"awaited"))))

    coroutine = outer()
    assert coroutine.send(None) == ("chunk", 0)
    assert run_to_end(coroutine).body == b"awaited"
    iterator = echoing._dispatch(BodyRequest(Chunked(1, b"iterated"))).__await__()
    assert iter(iterator) is iterator and next(iterator) == ("chunk", 0)
    with pytest.raises(StopIteration) as stop:
        next(iterator)
    assert stop.value.value.body == b"iterated"


def starlette_request(path, receive, method="POST"):
    return Request(http_scope(method, path), receive)


def test_asyncio_runs_the_coroutine_as_a_task_over_a_chunked_body(echoing):
    async def main():
        request = starlette_request("/echo", body_receiver(b"chun", b"ked ", b"body"))
        return await asyncio.ensure_future(echoing._dispatch(request))

    assert asyncio.run(main()).body == b"chunked body"


def test_concurrent_dispatches_keep_their_own_records(echoing, way):
    app = routed_app(echoing, way)

    def gated_receiver(gate, text):
        async def receive():
            await gate
            return {"type": "http.request", "body": text.encode(), "more_body": False}

        return receive

    async def main():
        loop = asyncio.get_running_loop()
        gates = [loop.create_future() for _ in range(20)]
        calls = [asyncio.ensure_future(call_app(app, http_scope("POST", "/echo"), gated_receiver(g, f"request {i}")))
                 for i, g in enumerate(gates)]
        await asyncio.sleep(0)
        for gate in reversed(gates):
            gate.set_result(None)
            await asyncio.sleep(0)
        return await asyncio.gather(*calls)

    answers = asyncio.run(main())
    assert [body for _, _, body in answers] == [f"request {i}".encode() for i in range(20)]


@pytest.mark.parametrize("through_app", [False, True], ids=["task of _dispatch", "task of the app"])
def test_cancelling_a_task_waiting_for_the_body(echoing, way, through_app):
    seen = []

    async def never_arrives():
        try:
            await asyncio.Event().wait()
        except BaseException as error:
            seen.append(type(error))
            raise

    async def main():
        if through_app:
            waiting = call_app(routed_app(echoing, way), http_scope("POST", "/echo"), never_arrives)
        else:
            waiting = echoing._dispatch(starlette_request("/echo", never_arrives))
        task = asyncio.ensure_future(waiting)
        for _ in range(3):
            await asyncio.sleep(0)
        task.cancel()
        with pytest.raises(asyncio.CancelledError):
            await task
        after = starlette_request("/echo", body_receiver(b"still serving"))
        return await echoing._dispatch(after)

    assert asyncio.run(main()).body == b"still serving"
    assert seen == [asyncio.CancelledError]
