"""A throw-away local ACME authority (Pebble) and an HTTP-01 answer server on loopback.

Pebble validates for real: it resolves the ordered name through pebble-challtestsrv,
whose default A record is 127.0.0.1 for every name, and fetches
http://<name>:<http_port>/.well-known/acme-challenge/<token> from the answer server.
Nothing here depends on pytest, so a demo script can start the same pair.
"""

from __future__ import annotations

import datetime
import http.server
import ipaddress
import json
import os
import shutil
import socket
import subprocess
import threading
import time
from contextlib import ExitStack, contextmanager
from dataclasses import dataclass, field
from pathlib import Path
from typing import Iterator

import requests
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import NameOID

LOOPBACK = "127.0.0.1"
CHALLENGE_PREFIX = "/.well-known/acme-challenge/"
# Generous for a loaded CI machine; Pebble itself is ready in well under a second.
START_TIMEOUT = 30.0
STOP_TIMEOUT = 10.0


class PebbleUnavailable(RuntimeError):
    """The Pebble binaries are not installed on this machine."""


@dataclass
class Pebble:
    directory_url: str
    http_port: int
    ca_bundle: str
    workdir: Path


@dataclass
class ChallengeAnswers:
    """Serves published key authorizations the way RFC 8555, section 8.3 asks."""

    port: int
    published: dict[str, str] = field(default_factory=dict)
    requested: list[str] = field(default_factory=list)
    _lock: threading.Lock = field(default_factory=threading.Lock)

    def publish(self, token: str, content: str) -> None:
        with self._lock:
            self.published[token] = content

    def clear(self) -> None:
        with self._lock:
            self.published.clear()
            self.requested.clear()

    def was_fetched(self, token: str) -> bool:
        with self._lock:
            return token in self.requested

    def answer_for(self, path: str) -> str | None:
        token = path[len(CHALLENGE_PREFIX):] if path.startswith(CHALLENGE_PREFIX) else None
        with self._lock:
            if token is not None:
                self.requested.append(token)
            return self.published.get(token) if token is not None else None


@dataclass
class LocalAuthority:
    """What an ACME test needs: where the directory is and where to publish answers."""

    directory_url: str
    answers: ChallengeAnswers


def free_ports(count: int) -> list[int]:
    # All sockets stay bound until every port is chosen, so the ports are distinct.
    with ExitStack() as stack:
        ports = []
        for _ in range(count):
            sock = stack.enter_context(socket.socket(socket.AF_INET, socket.SOCK_STREAM))
            sock.bind((LOOPBACK, 0))
            ports.append(sock.getsockname()[1])
        return ports


def write_listener_certificate(directory: Path) -> tuple[Path, Path]:
    """Self-signed certificate and key for Pebble's HTTPS listener, for 127.0.0.1 and localhost."""
    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "Pebble test listener")])
    now = datetime.datetime.now(datetime.timezone.utc)
    cert = (
        x509.CertificateBuilder()
        .subject_name(name)
        .issuer_name(name)
        .public_key(key.public_key())
        .serial_number(x509.random_serial_number())
        .not_valid_before(now - datetime.timedelta(minutes=5))
        .not_valid_after(now + datetime.timedelta(days=2))
        .add_extension(
            x509.SubjectAlternativeName(
                [x509.DNSName("localhost"), x509.IPAddress(ipaddress.ip_address(LOOPBACK))]
            ),
            critical=False,
        )
        .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
        .sign(key, hashes.SHA256())
    )
    cert_path, key_path = directory / "listener-cert.pem", directory / "listener-key.pem"
    cert_path.write_bytes(cert.public_bytes(serialization.Encoding.PEM))
    key_path.write_bytes(
        key.private_bytes(
            serialization.Encoding.PEM,
            serialization.PrivateFormat.TraditionalOpenSSL,
            serialization.NoEncryption(),
        )
    )
    return cert_path, key_path


def _environment_without_proxies() -> dict[str, str]:
    # Pebble's validation fetch would honour a proxy and never reach the loopback answer.
    env = {k: v for k, v in os.environ.items() if not k.lower().endswith("_proxy")}
    env["PEBBLE_VA_NOSLEEP"] = "1"
    env["PEBBLE_WFE_NONCEREJECT"] = "0"
    return env


def _log_tail(path: Path, limit: int = 2000) -> str:
    try:
        return path.read_text(errors="replace")[-limit:]
    except OSError:
        return ""


def _wait_until(ready, process: subprocess.Popen, log: Path, what: str) -> None:
    deadline = time.monotonic() + START_TIMEOUT
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise RuntimeError(f"{what} exited with {process.returncode}:\n{_log_tail(log)}")
        if ready():
            return
        time.sleep(0.05)
    raise RuntimeError(f"{what} not ready after {START_TIMEOUT:.0f} s:\n{_log_tail(log)}")


def _accepts_tcp(port: int) -> bool:
    try:
        with socket.create_connection((LOOPBACK, port), timeout=0.5):
            return True
    except OSError:
        return False


def _directory_answers(url: str, ca_bundle: Path) -> bool:
    with requests.Session() as session:
        session.trust_env = False
        try:
            return session.get(url, verify=str(ca_bundle), timeout=2).ok
        except requests.RequestException:
            return False


def _stop(process: subprocess.Popen) -> None:
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(STOP_TIMEOUT)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(STOP_TIMEOUT)


def _spawn(stack: ExitStack, argv: list[str], log: Path, env: dict[str, str]) -> subprocess.Popen:
    log_file = stack.enter_context(open(log, "wb"))
    process = subprocess.Popen(
        argv, stdin=subprocess.DEVNULL, stdout=log_file, stderr=subprocess.STDOUT, env=env
    )
    stack.callback(_stop, process)
    return process


@contextmanager
def running_pebble(workdir: Path) -> Iterator[Pebble]:
    """Starts pebble-challtestsrv and pebble on loopback; stops both on leaving, also on error."""
    binaries = {name: shutil.which(name) for name in ("pebble", "pebble-challtestsrv")}
    missing = [name for name, path in binaries.items() if path is None]
    if missing:
        raise PebbleUnavailable(
            f"{' and '.join(missing)} not found on PATH (Debian package 'pebble': "
            "apt-get install pebble, or run 'make pebble')"
        )
    workdir.mkdir(parents=True, exist_ok=True)
    cert_path, key_path = write_listener_certificate(workdir)
    acme_port, dns_port, management_port, http_port, tls_port = free_ports(5)
    config = workdir / "pebble-config.json"
    config.write_text(
        json.dumps(
            {
                "pebble": {
                    "listenAddress": f"{LOOPBACK}:{acme_port}",
                    "managementListenAddress": "",
                    "certificate": str(cert_path),
                    "privateKey": str(key_path),
                    "httpPort": http_port,
                    # Nothing listens there: only HTTP-01 is answered.
                    "tlsPort": tls_port,
                    "ocspResponderURL": "",
                    "externalAccountBindingRequired": False,
                }
            }
        )
    )
    env = _environment_without_proxies()
    directory_url = f"https://{LOOPBACK}:{acme_port}/dir"
    with ExitStack() as stack:
        dns_log = workdir / "challtestsrv.log"
        dns = _spawn(
            stack,
            [
                binaries["pebble-challtestsrv"],
                "-defaultIPv4", LOOPBACK,
                "-defaultIPv6", "",
                "-dns01", f"{LOOPBACK}:{dns_port}",
                "-http01", "",
                "-https01", "",
                "-tlsalpn01", "",
                "-management", f"{LOOPBACK}:{management_port}",
            ],
            dns_log,
            env,
        )
        # The management listener opens after the DNS one, so it marks the server as up.
        _wait_until(lambda: _accepts_tcp(management_port), dns, dns_log, "pebble-challtestsrv")
        pebble_log = workdir / "pebble.log"
        pebble = _spawn(
            stack,
            [binaries["pebble"], "-config", str(config), "-dnsserver", f"{LOOPBACK}:{dns_port}"],
            pebble_log,
            env,
        )
        _wait_until(lambda: _directory_answers(directory_url, cert_path), pebble, pebble_log, "pebble")
        yield Pebble(directory_url, http_port, str(cert_path), workdir)


class _AnswerHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self) -> None:
        content = self.server.answers.answer_for(self.path)
        if content is None:
            self.send_error(404)
            return
        body = content.encode("ascii")
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, format: str, *args) -> None:
        pass


@contextmanager
def serving_answers(port: int) -> Iterator[ChallengeAnswers]:
    """HTTP-01 answers on 127.0.0.1:port; threaded, since Pebble validates from several
    perspectives at once."""
    answers = ChallengeAnswers(port)
    server = http.server.ThreadingHTTPServer((LOOPBACK, port), _AnswerHandler)
    server.daemon_threads = True
    server.answers = answers
    thread = threading.Thread(target=server.serve_forever, name="http-01 answers", daemon=True)
    thread.start()
    try:
        yield answers
    finally:
        server.shutdown()
        server.server_close()
        thread.join(STOP_TIMEOUT)
