"""Stand-ins for the tests where the exact session call matters more than the wire, and a
server out of process for the soak tests."""

import contextlib
import subprocess
import sys

import requests


def canned_response(status=200, body=b"canned", url="http://canned.test/", content_type="text/plain"):
    """A real requests.Response, filled as the transport adapter would fill it."""
    response = requests.Response()
    response.status_code = status
    response._content = body
    response.url = url
    response.encoding = "utf-8"
    response.headers["Content-Type"] = content_type
    return response


class RecordingSession:
    """Stands in for the client's session where the test is about the exact call: which
    method, which positional and keyword arguments, in which order."""

    def __init__(self, response=None):
        self.calls = []
        self.response = response if response is not None else canned_response()

    def get(self, *args, **kwargs):
        self.calls.append(("get", args, list(kwargs.items())))
        return self.response

    def post(self, *args, **kwargs):
        self.calls.append(("post", args, list(kwargs.items())))
        return self.response


_CHILD_SERVER = r"""
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def answer(self):
        self.rfile.read(int(self.headers.get("Content-Length") or 0))
        status = 404 if "missing" in self.path else 200
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"ok")

    do_GET = do_POST = answer

server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
"""


@contextlib.contextmanager
def server_in_child_process():
    """A loopback HTTP server in a process of its own, whose allocations do not mix with
    the test's; yields its base URL."""
    child = subprocess.Popen([sys.executable, "-c", _CHILD_SERVER], stdout=subprocess.PIPE, text=True)
    try:
        yield f"http://127.0.0.1:{int(child.stdout.readline())}"
    finally:
        child.terminate()
        child.wait()
        child.stdout.close()
