"""Many dispatches through the ASGI app and by hand leave no records, coroutines or
responses behind. One object kept per request would leave thousands of blocks; the
allowance only absorbs the interpreter's and the framework's caches settling."""

import asyncio
import warnings

import pytest

from pathmoor_apps import body_receiver, call_app, http_scope, routed_app


@pytest.fixture
def loop():
    loop = asyncio.new_event_loop()
    yield loop
    loop.close()


def test_dispatch_through_the_app_leaks_nothing(web, way, loop, assert_no_leaks):
    def echo(sender, req, res):
        res.Content = req.Content + str(req.ContentFields)

    def failing(sender, req, res):
        raise LookupError("handler failed")

    for index in range(10):
        web.add_action(f"filler {index}", f"/filler/{index}", "GET", echo)
    web.add_action("echo", "/echo", "POST", echo)
    web.add_action("failing", "/failing", "GET", failing)
    app = routed_app(web, way)
    requests = [
        (("POST", "/echo", [("content-type", "application/json")]), [b'{"a": ', b"1}"], 200),
        (("POST", "/echo", [("content-type", "application/x-www-form-urlencoded")]), [b"x=1&y="], 200),
        (("GET", "/echo", []), [], 405),
        (("GET", "/nowhere", []), [], 404),
    ]

    async def one_round():
        for (method, path, headers), chunks, status in requests:
            answer = await call_app(app, http_scope(method, path, headers=headers), body_receiver(*chunks))
            assert answer[0] == status
        for path, body in (("/failing", b""), ("/echo", b"\xff")):
            with pytest.raises((LookupError, UnicodeDecodeError)):
                await call_app(app, http_scope("POST" if body else "GET", path), body_receiver(body))

    assert_no_leaks(lambda: loop.run_until_complete(one_round()), rounds=1000, warmup=1000, allowance=400)


def test_coroutines_driven_by_hand_leak_nothing(web, assert_no_leaks):
    from test_pathmoor_coroutine import BodyRequest, Chunked

    web.add_action("echo", "/echo", "POST", lambda sender, req, res: None)

    def drive():
        finished = web._dispatch(BodyRequest(Chunked(1)))
        finished.send(None)
        try:
            finished.send(None)
        except StopIteration:
            pass
        thrown = web._dispatch(BodyRequest(Chunked(1)))
        thrown.send(None)
        try:
            thrown.throw(ValueError("x"))
        except ValueError:
            pass
        closed = web._dispatch(BodyRequest(Chunked(1)))
        closed.send(None)
        closed.close()
        dropped = web._dispatch(BodyRequest(Chunked(1)))
        dropped.send(None)

    assert_no_leaks(drive, allowance=400)


def test_throw_and_close_paths_leak_nothing(web, assert_no_leaks):
    from test_pathmoor_coroutine import MISSING, Awaited, BodyRequest, Chunked

    web.add_action("echo", "/echo", "POST", lambda sender, req, res: None)
    paths = [
        (lambda: Chunked(1), lambda c: c.throw(5)),
        (lambda: Awaited(throw=lambda: KeyError("k")), lambda c: c.throw(ValueError("v"))),
        (lambda: Awaited(throw=lambda: StopIteration(b"returned")), lambda c: c.throw(ValueError("v"))),
        (lambda: Awaited(throw=lambda: "yielded"), lambda c: c.throw(KeyError, KeyError("v"), None)),
        (lambda: Awaited(throw=MISSING), lambda c: c.throw(LookupError, KeyError("v"))),
        (lambda: Awaited(throw=MISSING), lambda c: c.throw(StopIteration(b"thrown"))),
        (lambda: Awaited(throw=MISSING), lambda c: c.throw(5)),
        (lambda: Awaited(close=lambda: KeyError("c")), lambda c: c.throw(GeneratorExit)),
        (lambda: Awaited(), lambda c: c.throw(GeneratorExit(), "v")),
        (lambda: Awaited(close=lambda: KeyError("c")), lambda c: c.close()),
        (lambda: Awaited(close=lambda: StopIteration(b"closed")), lambda c: c.close()),
    ]

    def drive():
        for make, action in paths:
            coroutine = web._dispatch(BodyRequest(make()))
            coroutine.send(None)
            try:
                action(coroutine)
            except (Exception, GeneratorExit):
                pass
            coroutine.close()

    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        assert_no_leaks(drive, allowance=400)
