"""Per-call cost of CLASS_Fetchwell.

1. End to end on a loopback keep-alive server (in a process of its own): ZOP_GET and
   ZOP_POST_JSON against the same requests made through a plain requests.Session.
   Goal: within 3%. A second plain session timed against the first shows the noise floor
   of the machine, against which that ratio is to be read.
2. The client's own cost without the network: the session replaced by a stand-in that
   returns a canned response at once, against the plain-Python client in
   fetchwell_baseline.py. Goal: no more than the baseline.

Runs are interleaved: each batch times the candidate and the baseline back to back, in an
order that alternates from batch to batch. The per-call figures are medians over the
batches, and the ratio is the median of the batches' own ratios, which cancels most of the
drift of a shared machine.

    python bench/bench_fetchwell.py [--batches N] [--calls N]
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

import requests

import Fetchwell

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fetchwell_baseline import PlainFetchwell, json_request  # noqa: E402

# A minimal keep-alive HTTP/1.1 server: reads each request (head and Content-Length body)
# and answers with one fixed response, so that the server's own cost stays small and flat.
SERVER = r"""
import asyncio

ANSWER = b"HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 2\r\n\r\nok"

async def serve(reader, writer):
    try:
        while True:
            head = await reader.readuntil(b"\r\n\r\n")
            length = 0
            for line in head.split(b"\r\n"):
                if line[:15].lower() == b"content-length:":
                    length = int(line[15:])
            if length:
                await reader.readexactly(length)
            writer.write(ANSWER)
    except (asyncio.IncompleteReadError, ConnectionError):
        writer.close()

async def main():
    server = await asyncio.start_server(serve, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()

asyncio.run(main())
"""

DATA = {"id": 7, "tag": "\u00e4", "items": [1, 2, 3], "nested": {"ok": True}}
PARAMS = {"q": "search", "page": "2"}
BROWSER = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/122.0.0.0 Safari/537.36"


def per_call_ns(action, calls):
    start = time.perf_counter_ns()
    for _ in range(calls):
        action()
    return (time.perf_counter_ns() - start) / calls


def interleaved(candidate, baseline, batches, calls):
    """Per-call nanoseconds of candidate and baseline, one pair of timings per batch."""
    for action in (candidate, baseline):
        for _ in range(calls):
            action()
    pairs = []
    for batch in range(batches):
        if batch % 2 == 0:
            first = per_call_ns(candidate, calls)
            pairs.append((first, per_call_ns(baseline, calls)))
        else:
            second = per_call_ns(baseline, calls)
            pairs.append((per_call_ns(candidate, calls), second))
    return pairs


def report(title, names, pairs, goal):
    candidate = statistics.median(pair[0] for pair in pairs)
    baseline = statistics.median(pair[1] for pair in pairs)
    ratio = statistics.median(pair[0] / pair[1] for pair in pairs)
    print(f"{title}:")
    print(f"  {names[0]:<32} {candidate / 1000:9.2f} us/call")
    print(f"  {names[1]:<32} {baseline / 1000:9.2f} us/call")
    print(f"  ratio {ratio:.3f}" + (f"  (goal: <= {goal:.2f})" if goal else ""))
    return ratio, goal


def plain_post_json(session, url, data):
    payload, headers = json_request(data)
    return session.post(url, data=payload, headers=headers, timeout=30).text


def end_to_end(url, batches, calls):
    client = Fetchwell.CLASS_Fetchwell()
    client.ZOP_SetBaseURL(url)
    session, control = requests.Session(), requests.Session()
    for plain in (session, control):
        plain.headers.update({"User-Agent": BROWSER})
    # Each goes through one kept-alive connection of its own, opened during the warm-up.
    noise = interleaved(
        lambda: control.get(f"{url}/item", params=PARAMS, timeout=30).text,
        lambda: session.get(f"{url}/item", params=PARAMS, timeout=30).text,
        batches,
        calls,
    )
    report("Noise floor, GET", ("second requests.Session.get", "requests.Session.get"), noise, None)
    get = interleaved(
        lambda: client.ZOP_GET("item", PARAMS),
        lambda: session.get(f"{url}/item", params=PARAMS, timeout=30).text,
        batches,
        calls,
    )
    post = interleaved(
        lambda: client.ZOP_POST_JSON("item", DATA),
        lambda: plain_post_json(session, f"{url}/item", DATA),
        batches,
        calls,
    )
    return [
        report("End to end, GET", ("CLASS_Fetchwell.ZOP_GET", "requests.Session.get"), get, 1.03),
        report("End to end, POST JSON", ("CLASS_Fetchwell.ZOP_POST_JSON", "requests.Session.post"), post, 1.03),
    ]


class CannedResponse:
    status_code = 200
    text = "ok"
    ok = True
    url = "http://canned.test/item"


class CannedSession:
    """Answers every call at once with the same response."""

    def __init__(self):
        self.response = CannedResponse()

    def get(self, url, params=None, timeout=None):
        return self.response

    def post(self, url, data=None, headers=None, timeout=None):
        return self.response


def own_cost(batches, calls):
    native, plain = Fetchwell.CLASS_Fetchwell(), PlainFetchwell()
    for client in (native, plain):
        client.ZOP_SetBaseURL("http://canned.test")
        client.session = CannedSession()
    get = interleaved(lambda: native.ZOP_GET("item", PARAMS), lambda: plain.ZOP_GET("item", PARAMS), batches, calls)
    post = interleaved(
        lambda: native.ZOP_POST_JSON("item", DATA), lambda: plain.ZOP_POST_JSON("item", DATA), batches, calls
    )
    return [
        report("Own cost, GET", ("CLASS_Fetchwell.ZOP_GET", "PlainFetchwell.ZOP_GET"), get, 1.00),
        report("Own cost, POST JSON", ("CLASS_Fetchwell.ZOP_POST_JSON", "PlainFetchwell.ZOP_POST_JSON"), post, 1.00),
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--batches", type=int, default=101)
    parser.add_argument("--calls", type=int, default=20, help="network calls per batch (x100 without network)")
    arguments = parser.parse_args()

    server = subprocess.Popen([sys.executable, "-c", SERVER], stdout=subprocess.PIPE, text=True)
    try:
        url = f"http://127.0.0.1:{int(server.stdout.readline())}"
        ratios = end_to_end(url, arguments.batches, arguments.calls)
    finally:
        server.terminate()
        server.wait()
        server.stdout.close()
    ratios += own_cost(arguments.batches, arguments.calls * 100)
    met = all(ratio <= goal for ratio, goal in ratios)
    print("all goals met" if met else "some goals missed")
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
