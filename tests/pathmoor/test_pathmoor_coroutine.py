"""The coroutine that _dispatch returns, driven by hand and by asyncio: it suspends only
while the body is read, passes send, throw and close through to what it awaits, and
otherwise behaves as an `async def` coroutine does."""

import asyncio
import gc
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
