"""The toolkit's main road on one machine, loopback only.

1. Sealforge writes a self-signed key and certificate for 127.0.0.1 and checks it for renewal.
2. Pathmoor routes the requests of a FastAPI app, served by uvicorn over TLS with that pair.
3. Fetchwell calls that server, trusting the certificate through its session's `verify`.
4. When Pebble (a local ACME test authority) is installed, Sealforge obtains a certificate
   from it in two phases, the challenge answer published through Pathmoor.

Usage: python examples/demo.py [output-directory]
"""

import contextlib
import json
import os
import shutil
import socket
import sys
import tempfile
import threading
import time
from pathlib import Path

import uvicorn
from fastapi import FastAPI, Request

import Fetchwell
import Pathmoor
import Sealforge


def free_port():
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


@contextlib.contextmanager
def serving(app, port, **tls):
    server = uvicorn.Server(uvicorn.Config(app, host="127.0.0.1", port=port, log_level="warning", **tls))
    thread = threading.Thread(target=server.run, daemon=True)
    thread.start()
    deadline = time.monotonic() + 15
    while not server.started:
        if time.monotonic() > deadline or not thread.is_alive():
            raise RuntimeError("uvicorn did not start")
        time.sleep(0.05)
    try:
        yield
    finally:
        server.should_exit = True
        thread.join(15)


def web_app(web):
    app = FastAPI()

    @app.api_route("/{path:path}", methods=["GET", "POST"])
    async def route(request: Request):
        return await web._dispatch(request)

    return app


def self_signed_road(out):
    print("== Sealforge: self-signed certificate")
    facade = Sealforge.CLASS_Sealforge()
    facade.ZOP_SetOutputPath(str(out))
    facade.ZOP_SetDomainOrIP("127.0.0.1")
    facade.ZOP_Generate()
    due = facade.obj_ACME.ZOP_CheckAndRenew()
    print(f"renewal due: {due}")


def routed_and_fetched(out):
    print("== Pathmoor behind uvicorn (TLS), called by Fetchwell")
    web = Pathmoor.TWebModule()

    def hello(sender, req, res):
        res.Content = f"<p>hello from {req.PathInfo}</p>"

    def echo(sender, req, res):
        res.ContentType = "application/json"
        res.Content = json.dumps({"method": req.Method, "fields": req.ContentFields}, ensure_ascii=False)

    web.add_action("hello", "/hello", "GET", hello)
    web.add_action("echo", "/echo", "post", echo)

    port = free_port()
    with serving(web_app(web), port, ssl_keyfile=str(out / "privkey.pem"), ssl_certfile=str(out / "fullchain.pem")):
        client = Fetchwell.CLASS_Fetchwell(timeout=10)
        client.session.verify = str(out / "fullchain.pem")
        # requests lets REQUESTS_CA_BUNDLE from the environment override the session's verify.
        client.session.trust_env = False
        client.ZOP_SetBaseURL(f"https://127.0.0.1:{port}/")
        client.mb_Debug = True
        print(client.ZOP_GET("/hello"))
        print(client.ZOP_POST_JSON("echo", {"greeting": "你好"}))
        print(client.ZOP_GET("/nowhere"), client.ZOP_GetLastStatus(), client.ZOP_IsSuccess())
        client.ZOP_Close()


@contextlib.contextmanager
def trusting(ca_bundle):
    # The ACME client trusts the local authority through the environment, as any
    # application of the requests package would; loopback bypasses proxies.
    saved = {name: os.environ.get(name) for name in ("REQUESTS_CA_BUNDLE", "NO_PROXY", "no_proxy")}
    os.environ["REQUESTS_CA_BUNDLE"] = ca_bundle
    os.environ["NO_PROXY"] = os.environ["no_proxy"] = "127.0.0.1,localhost"
    try:
        yield
    finally:
        for name, value in saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value


def acme_road(out):
    print("== Sealforge: ACME certificate from a local Pebble authority")
    if Sealforge.acme_client is None:
        print("skipped: the acme and josepy packages are not installed (pip install '.[acme]')")
        return
    sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "sealforge"))
    import pebble

    web = Pathmoor.TWebModule()
    try:
        with contextlib.ExitStack() as stack:
            authority = stack.enter_context(pebble.running_pebble(Path(stack.enter_context(tempfile.TemporaryDirectory()))))
            stack.enter_context(serving(web_app(web), authority.http_port))
            stack.enter_context(trusting(authority.ca_bundle))
            acme = Sealforge.CLASS_ACME_SSL()
            acme.ms_AcmeURL[Sealforge.ENUM_SSL_PROVIDER.SSL_LETS_ENCRYPT] = authority.directory_url
            acme.ZOP_SetDomain("demo.acme-test.example")
            acme.ZOP_SetEmail("hostmaster@acme-test.example")
            acme.ZOP_SetOutputPath(str(out / "acme"))
            token, content = acme.ZOP_InitiateChallenge()

            def answer(sender, req, res):
                res.ContentType = "text/plain"
                res.Content = content

            web.add_action("acme-challenge", f"/.well-known/acme-challenge/{token}", "GET", answer)
            acme.ZOP_FinalizeCertificate()
            print(f"renewal due: {acme.ZOP_CheckAndRenew()}")
    except pebble.PebbleUnavailable as missing:
        print(f"skipped: {missing} (install it with: apt-get install pebble)")


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(tempfile.mkdtemp(prefix="sealforge-demo-"))
    try:
        self_signed_road(out)
        routed_and_fetched(out)
        acme_road(out)
    finally:
        if len(sys.argv) <= 1:
            shutil.rmtree(out, ignore_errors=True)


if __name__ == "__main__":
    main()
