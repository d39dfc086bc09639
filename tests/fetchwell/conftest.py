import socket
import threading
from dataclasses import dataclass, field
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import pytest

import Fetchwell
from fetchwell_support import RecordingSession


@dataclass
class Received:
    """One request as the server read it off the wire."""

    method: str
    path: str
    headers: list  # (name, value) pairs in the order and letter case sent
    body: bytes

    def header(self, name):
        values = [value for key, value in self.headers if key.lower() == name.lower()]
        assert len(values) <= 1, f"{name} sent {len(values)} times"
        return values[0] if values else None


# path -> (status, content type, body)
ANSWERS = {
    "/status/200": (200, "text/plain; charset=utf-8", "status 200".encode()),
    "/status/404": (404, "text/plain; charset=utf-8", "status 404".encode()),
    "/status/500": (500, "text/plain; charset=utf-8", "status 500".encode()),
    "/bytes": (200, "application/octet-stream", b"\x00\x01\xfe\xff"),
    "/empty": (200, "text/plain", b""),
    "/json/object": (200, "application/json", "{\"name\": \"ä\", \"n\": 1}".encode()),
    "/json/array": (200, "application/json", b"[1, 2, 3]"),
    "/json/null": (200, "application/json", b"null"),
    "/json/broken": (200, "application/json", b"{not json"),
    "/json/404": (404, "application/json", b"{\"error\": 1}"),
}


@dataclass
class Service:
    url: str
    received: list = field(default_factory=list)
    release_late: threading.Event = field(default_factory=threading.Event)


def _handler_for(service):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        # Headers and body leave in separate writes: without this, delayed ACKs stall
        # every keep-alive answer.
        disable_nagle_algorithm = True

        def log_message(self, *args):
            pass

        def _answer(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else b""
            service.received.append(Received(self.command, self.path, list(self.headers.items()), body))
            path = self.path.split("?", 1)[0]
            if path == "/late":
                service.release_late.wait()
            status, content_type, payload = ANSWERS.get(path, (200, "text/plain; charset=utf-8", b"ok"))
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(payload)))
            self.end_headers()
            self.wfile.write(payload)

        do_GET = do_POST = _answer

    return Handler


@pytest.fixture(scope="session")
def _running_service():
    server = ThreadingHTTPServer(("127.0.0.1", 0), None)
    service = Service(f"http://127.0.0.1:{server.server_address[1]}")
    server.RequestHandlerClass = _handler_for(service)
    server.daemon_threads = True
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    yield service
    service.release_late.set()
    server.shutdown()
    server.server_close()
    thread.join()


@pytest.fixture
def service(_running_service):
    """A loopback HTTP server that records every request it receives."""
    _running_service.received.clear()
    return _running_service


@pytest.fixture
def client(service):
    """A client whose base URL is the loopback service."""
    fetchwell = Fetchwell.CLASS_Fetchwell()
    fetchwell.ZOP_SetBaseURL(service.url)
    yield fetchwell
    fetchwell.ZOP_Close()


@pytest.fixture
def closed_port_url():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    return f"http://127.0.0.1:{port}"


@pytest.fixture
def recorded():
    """A client over a RecordingSession, with a base URL."""
    fetchwell = Fetchwell.CLASS_Fetchwell()
    fetchwell.ZOP_SetBaseURL("http://canned.test")
    fetchwell.session = RecordingSession()
    return fetchwell

