"""Per-request cost of TWebModule._dispatch.

1. Awaited in-process on prebuilt requests, against the same steps written in Python
   (pathmoor_python_dispatch.py), with 1, 50 and 500 registered actions, a hit on the last
   one and a miss. Goals: at most 0.85x the Python version at 50 actions, 0.45x at 500.
2. One step of the walk over the actions, from the cost at 500 actions less the cost at 1
   (a hit walks the list once, a miss twice). Goal: at most 15 ns, and at least four times
   faster than the Python loop.
3. Through the whole ASGI app (both ways of serving) with 50 actions, against FastAPI's own
   router with 50 plain endpoints.

Every case runs in every round, in an order that turns from round to round. Figures are
medians over the rounds; a ratio is the median of the rounds' own ratios, which cancels
most of the drift of a shared machine. Time is the process's CPU time, so other processes
do not count.

    python bench/bench_pathmoor.py [--rounds N] [--earlier PATH]

--earlier loads another build of Pathmoor (the path of its shared library, say one built
from main) into this process, so that its _dispatch is measured in the same rounds and
part 1 shows whether any size got slower.
"""

import argparse
import asyncio
import importlib.machinery
import importlib.util
import pathlib
import statistics
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

from fastapi import FastAPI, Request, Response
from starlette.requests import Request as StarletteRequest

import Pathmoor
from pathmoor_python_dispatch import python_dispatch

SIZES = (1, 50, 500)
# Requests per timed batch, so that each batch takes a few milliseconds.
IN_PROCESS_BATCH = {1: 2000, 50: 600, 500: 80}
APP_BATCH = 300
APP_ACTIONS = 50
MISS = "/nowhere"
NATIVE, PYTHON, EARLIER = "_dispatch", "python", "earlier"


def hit(size):
    return f"/action/{size - 1}"


def handler(sender, req, res):
    res.Content = "<p>hit</p>"


def web_module(module, size):
    web = module.TWebModule()
    for index in range(size):
        web.add_action(f"action {index}", f"/action/{index}", "GET", handler)
    return web


def load_earlier(path):
    """Another build of Pathmoor, loaded beside the installed one under the same name."""
    loader = importlib.machinery.ExtensionFileLoader("Pathmoor", path)
    spec = importlib.util.spec_from_file_location("Pathmoor", path, loader=loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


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
    for index in range(APP_ACTIONS):
        async def endpoint():
            return Response(content="<p>hit</p>", media_type="text/html")
        app.add_api_route(f"/action/{index}", endpoint, methods=["GET"])
    return app


def in_process(dispatch, path, count):
    request = prebuilt_request(path)

    async def batch():
        for _ in range(count):
            await dispatch(request)

    return batch, count


def through_app(app, path):
    request_scope = scope(path)

    async def batch():
        for _ in range(APP_BATCH):
            await app(dict(request_scope), receive, send)

    return batch, APP_BATCH


def measure(cases, loop, rounds):
    """Microseconds per request of each case in each round."""
    samples = {key: [] for key in cases}
    keys = list(cases)
    for batch, _ in cases.values():
        loop.run_until_complete(batch())
    for round_number in range(rounds):
        turn = round_number % len(keys)
        for key in keys[turn:] + keys[:turn]:
            batch, count = cases[key]
            start = time.process_time()
            loop.run_until_complete(batch())
            samples[key].append((time.process_time() - start) / count * 1e6)
    return samples


def median_ratio(top, bottom):
    return statistics.median(t / b for t, b in zip(top, bottom))


def verdict(met):
    return "meets" if met else "MISSES"


def dispatch_by_size(loop, rounds, earlier):
    variants = {NATIVE: Pathmoor}
    if earlier:
        variants[EARLIER] = earlier
    cases = {}
    for size in SIZES:
        webs = {name: web_module(module, size) for name, module in variants.items()}
        for label, path in (("hit", hit(size)), ("miss", MISS)):
            for name, web in webs.items():
                cases[size, label, name] = in_process(web._dispatch, path, IN_PROCESS_BATCH[size])
            cases[size, label, PYTHON] = in_process(
                lambda request, web=webs[NATIVE]: python_dispatch(web, request), path, IN_PROCESS_BATCH[size])
    samples = measure(cases, loop, rounds)

    names = [NATIVE, PYTHON] + ([EARLIER] if earlier else [])
    print("1. in-process, prebuilt requests, us per request (hit on the last action, and a miss):")
    header = "".join(f"{name:>11}" for name in names) + f"{'/python':>10}" + (f"{'/earlier':>10}" if earlier else "")
    print(f"  {'actions':>7} {'case':5}{header}")
    goals = {50: 0.85, 500: 0.45}
    verdicts = []
    for size in SIZES:
        for label in ("hit", "miss"):
            row = "".join(f"{statistics.median(samples[size, label, name]):11.2f}" for name in names)
            against_python = median_ratio(samples[size, label, NATIVE], samples[size, label, PYTHON])
            row += f"{against_python:9.2f}x"
            if size in goals:
                verdicts.append(f"  {size} actions, {label}: {against_python:.2f}x the Python version "
                                f"({verdict(against_python <= goals[size])} the goal of {goals[size]}x)")
            if earlier:
                against_earlier = median_ratio(samples[size, label, NATIVE], samples[size, label, EARLIER])
                row += f"{against_earlier:9.2f}x"
                verdicts.append(f"  {size} actions, {label}: {against_earlier:.2f}x the earlier build "
                                f"({verdict(against_earlier <= 1.0)} 'no slower')")
            print(f"  {size:>7} {label:5}{row}")
    print("\n".join(sorted(verdicts, key=lambda line: "earlier" in line)))

    print("2. one step of the walk, ns per action (500 actions less 1; a miss walks twice):")
    largest, smallest = SIZES[-1], SIZES[0]
    for label, walks in (("hit", 1), ("miss", 2)):
        steps = (largest - smallest) * walks
        step = {name: [(big - small) / steps * 1e3 for big, small in
                       zip(samples[largest, label, name], samples[smallest, label, name])] for name in names}
        figures = ", ".join(f"{name} {statistics.median(step[name]):.1f}" for name in names)
        speed_up = median_ratio(step[PYTHON], step[NATIVE])
        native_step = statistics.median(step[NATIVE])
        print(f"  {label:5} {figures}; {verdict(native_step <= 15)} the goal of 15 ns; the Python loop takes "
              f"{speed_up:.1f}x as long ({verdict(speed_up >= 4)} the goal of 4x)")


def through_the_app(loop, rounds):
    web = web_module(Pathmoor, APP_ACTIONS)
    apps = {"app route to _dispatch": routed_app(web, "route"),
            "_dispatch as endpoint": routed_app(web, "endpoint"),
            f"FastAPI router, {APP_ACTIONS} endpoints": fastapi_router_app()}
    baseline = f"FastAPI router, {APP_ACTIONS} endpoints"
    for path, label in ((hit(APP_ACTIONS), f"hit on the last of {APP_ACTIONS}"), (MISS, "miss")):
        samples = measure({name: through_app(app, path) for name, app in apps.items()}, loop, rounds)
        print(f"3. through the ASGI app, {label}, us per request:")
        for name, values in samples.items():
            print(f"  {name:42} {statistics.median(values):8.2f}")
        for name in list(apps)[:2]:
            ratio = median_ratio(samples[name], samples[baseline])
            print(f"  {name} / {baseline}: {ratio:.2f}x ({verdict(ratio <= 0.5)} the goal of 0.5x)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=40)
    parser.add_argument("--earlier", help="shared library of another Pathmoor build to measure beside this one")
    arguments = parser.parse_args()
    earlier = load_earlier(arguments.earlier) if arguments.earlier else None
    loop = asyncio.new_event_loop()
    dispatch_by_size(loop, arguments.rounds, earlier)
    through_the_app(loop, max(arguments.rounds // 2, 5))
    loop.close()


if __name__ == "__main__":
    main()
