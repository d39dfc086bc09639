"""A real uvicorn server on a loopback port, started and stopped by the test, serving
Pathmoor through both ways of routing: chunked bodies over a socket, and a failing request
that does not stop the server."""

import threading
import time

import httpx
import pytest
import uvicorn

from pathmoor_apps import routed_app


@pytest.fixture
def server_url(web, way):
    config = uvicorn.Config(routed_app(web, way), host="127.0.0.1", port=0, log_level="critical", lifespan="off")
    server = uvicorn.Server(config)
    thread = threading.Thread(target=server.run, daemon=True)
    thread.start()
    deadline = time.monotonic() + 30
    while not server.started:
        assert thread.is_alive() and time.monotonic() < deadline, "uvicorn did not start"
        time.sleep(0.01)
    port = server.servers[0].sockets[0].getsockname()[1]
    yield f"http://127.0.0.1:{port}"
    server.should_exit = True
    thread.join(30)
    assert not thread.is_alive()


def test_uvicorn_serves_pathmoor_routes(web, server_url):
    def echo(sender, req, res):
        res.ContentType = "application/json"
        res.Content = '{"content": "%s", "fields": %d}' % (req.Content, len(req.ContentFields))

    web.add_action("echo", "/echo", "post", echo)
    web.add_action("page", "/page", "GET", lambda sender, req, res: setattr(res, "Content", "page"))

    def chunks():
        yield b"a=1"
        yield b"&b=2"

    with httpx.Client(base_url=server_url) as client:
        answer = client.post("/echo", content=chunks(), headers={"content-type": "application/x-www-form-urlencoded"})
        assert answer.request.headers["transfer-encoding"] == "chunked"
        assert answer.json() == {"content": "a=1&b=2", "fields": 2}
        # uvicorn drops the connection after an application error; keep it out of the pool.
        assert client.post("/echo", content=b"\xff", headers={"connection": "close"}).status_code == 500
        assert (client.get("/page").status_code, client.get("/page").text) == (200, "page")
        assert client.put("/page").json() == {"error": "Method Not Allowed"}
        assert client.get("/missing").text == "<h1>404 Not Found</h1>"
