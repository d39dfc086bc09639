"""FastAPI apps that route to a web module's _dispatch in both ways an application can,
and ASGI requests made without a server."""

import asyncio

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
