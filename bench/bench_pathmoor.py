"""Per-request cost of TWebModule._dispatch with 50 registered actions, a hit on the last
one and a miss: awaited in-process against the same steps written in Python, and through
the whole ASGI app (both ways of serving) against FastAPI's own router with 50 plain
endpoints. Runs are interleaved; medians and ratios are printed. Time is the process's
CPU time, so other processes on a shared machine do not count.

    python bench/bench_pathmoor.py [rounds]
"""

import asyncio
import pathlib
import statistics
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

from fastapi import FastAPI, Request, Response
from starlette.requests import Request as StarletteRequest

import Pathmoor
from pathmoor_python_dispatch import python_dispatch

ACTIONS = 50
BATCH = 500
ROUNDS = int(sys.argv[1]) if len(sys.argv) > 1 else 40
HIT = "/action/49"
MISS = "/nowhere"


def handler(sender, req, res):
    res.Content = "<p>hit</p>"


def web_module():
    web = Pathmoor.TWebModule()
    for index in range(ACTIONS):
        web.add_action(f"action {index}", f"/action/{index}", "GET", handler)
    return web


def scope(path):
    return {"type": "http", "asgi": {"version": "3.0"}, "http_version": "1.1", "method": "GET", "scheme": "http",
            "path": path, "raw_path": path.encode(), "root_path": "", "query_string": b"", "headers": [],
            "client": ("127.0.0.1", 50000), "server": ("127.0.0.1", 80)}


async def receive():
    return {"type": "http.request", "body": b"", "more_body": False}


async def send(message):
    pass


def prebuilt_request(path):
    """A Starlette request whose body, URL and query are read once, as a warm request is."""
    request = StarletteRequest(scope(path), receive)
    asyncio.run(request.body())
    request.url, request.query_params
    return request


def routed_app(web, way):
    app = FastAPI()
    if way == "route":
        @app.get("/{path:path}")
        async def route(request: Request):
            return await web._dispatch(request)
    else:
        app.add_api_route("/{path:path}", web._dispatch, methods=["GET"])
    return app


def fastapi_router_app():
    app = FastAPI()
    for index in range(ACTIONS):
        async def endpoint():
            return Response(content="<p>hit</p>", media_type="text/html")
        app.add_api_route(f"/action/{index}", endpoint, methods=["GET"])
    return app


def in_process(dispatch, path):
    request = prebuilt_request(path)

    async def batch():
        for _ in range(BATCH):
            await dispatch(request)

    return batch


def through_app(app, path):
    request_scope = scope(path)

    async def batch():
        for _ in range(BATCH):
            await app(dict(request_scope), receive, send)

    return batch


def measure(variants, loop):
    """Median microseconds per request of each variant, runs interleaved."""
    samples = {name: [] for name in variants}
    for name, batch in variants.items():
        loop.run_until_complete(batch())
    for _ in range(ROUNDS):
        for name, batch in variants.items():
            start = time.process_time()
            loop.run_until_complete(batch())
            samples[name].append((time.process_time() - start) / BATCH * 1e6)
    return {name: statistics.median(values) for name, values in samples.items()}


def report(title, medians, pairs, goal):
    print(title)
    for name, value in medians.items():
        print(f"  {name:42} {value:8.2f} us")
    for native, baseline in pairs:
        ratio = medians[native] / medians[baseline]
        verdict = "meets" if ratio <= goal else "misses"
        print(f"  {native} / {baseline}: {ratio:.2f}x ({verdict} the goal of {goal}x)")


def main():
    web = web_module()
    loop = asyncio.new_event_loop()
    for path, label in ((HIT, "hit on the last of 50"), (MISS, "miss")):
        medians = measure({
            "_dispatch": in_process(web._dispatch, path),
            "python dispatch": in_process(lambda request: python_dispatch(web, request), path),
        }, loop)
        report(f"in-process, prebuilt requests, {label}:", medians, [("_dispatch", "python dispatch")], 0.6)
    apps = {"app route to _dispatch": routed_app(web, "route"),
            "_dispatch as endpoint": routed_app(web, "endpoint"),
            "FastAPI router, 50 endpoints": fastapi_router_app()}
    for path, label in ((HIT, "hit on the last of 50"), (MISS, "miss")):
        medians = measure({name: through_app(app, path) for name, app in apps.items()}, loop)
        report(f"through the ASGI app, {label}:", medians,
               [("app route to _dispatch", "FastAPI router, 50 endpoints"),
                ("_dispatch as endpoint", "FastAPI router, 50 endpoints")], 0.5)
    loop.close()


if __name__ == "__main__":
    main()
