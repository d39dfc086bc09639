"""FastAPI apps that route to a web module's _dispatch in both ways an application can,
ASGI requests made without a server, and the request bodies and awaitables that tests hand
to the dispatch coroutine directly."""

import asyncio
import types

from fastapi import FastAPI, Request

ROUTED_METHODS = ["GET", "POST", "PUT", "DELETE", "PATCH", "HEAD", "OPTIONS"]
WAYS_OF_SERVING = ["application route", "bound endpoint"]


def routed_app(web, way):
    """A FastAPI app that sends every path to web._dispatch: through an application route
    that awaits it, or with the bound coroutine itself as the endpoint."""
    app = FastAPI()
    if way == "application route":

        @app.api_route("/{path:path}", methods=ROUTED_METHODS)
        async def route(request: Request):
            return await web._dispatch(request)

    else:
        app.add_api_route("/{path:path}", web._dispatch, methods=ROUTED_METHODS)
    return app


def http_scope(method="GET", path="/", query=b"", headers=()):
    return {
        "type": "http",
        "asgi": {"version": "3.0"},
        "http_version": "1.1",
        "method": method,
        "scheme": "http",
        "path": path,
        "raw_path": path.encode(),
        "root_path": "",
        "query_string": query,
        "headers": [(k.lower().encode(), v.encode()) for k, v in headers],
        "client": ("127.0.0.1", 50000),
        "server": ("127.0.0.1", 80),
    }


def body_receiver(*chunks):
    """An ASGI receive that hands out the body in the given chunks, yielding to the event
    loop before each one, so the reader really suspends."""
    pending = list(chunks) or [b""]

    async def receive():
        await asyncio.sleep(0)
        chunk = pending.pop(0)
        return {"type": "http.request", "body": chunk, "more_body": bool(pending)}

    return receive


async def call_app(app, scope, receive):
    """Runs one request through the ASGI app; answers (status, headers, body)."""
    answer = {"body": b""}

    async def send(message):
        if message["type"] == "http.response.start":
            answer["status"] = message["status"]
            answer["headers"] = {k.decode(): v.decode() for k, v in message["headers"]}
        else:
            answer["body"] += message.get("body", b"")

    await app(scope, receive, send)
    return answer["status"], answer["headers"], answer["body"]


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
