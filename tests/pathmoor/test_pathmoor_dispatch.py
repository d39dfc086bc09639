"""Routing of real FastAPI requests through _dispatch, served both as an application route
and as the bound endpoint: handler answers, the fixed 404 and 405 answers, match rules and
the errors that leave the dispatch."""

import asyncio
import json

import pytest
from fastapi.testclient import TestClient
from starlette.requests import Request

import Pathmoor
from pathmoor_apps import body_receiver, http_scope, routed_app

NOT_FOUND = (404, "text/html; charset=utf-8", "<h1>404 Not Found</h1>")
NOT_ALLOWED = (405, "application/json", '{"error": "Method Not Allowed"}')


def answer_with(text, content_type=None, status=None):
    def handler(sender, req, res):
        res.Content = text
        if content_type is not None:
            res.ContentType = content_type
        if status is not None:
            res.StatusCode = status

    return handler


def echo_fields(sender, req, res):
    res.ContentType = "application/json"
    res.Content = json.dumps({"fields": req.ContentFields, "content": req.Content,
                              "query": dict(req.QueryFields), "method": req.Method})


def leave_untouched(sender, req, res):
    pass


@pytest.fixture
def client(web, way):
    web.add_action("page", "/page", "get", answer_with("page"))
    web.add_action("echo", "/echo", "POST", echo_fields)
    web.add_action("teapot", "/teapot", "GET", answer_with("short and stout", "text/plain", 418))
    web.add_action("gone", "/gone", "GET", answer_with("handler's own 404", status=404))
    web.add_action("broken", "/broken", "GET", answer_with("handler's own 500", status=500))
    web.add_action("blank", "/blank", "GET", leave_untouched)
    web.add_action("returns", "/returns", "GET", lambda sender, req, res: Pathmoor.Response("ignored", 201))
    web.add_action("head", "/head", "HEAD", answer_with("", "text/plain", 204))
    web.add_action("options", "/options", "OPTIONS", answer_with("", "text/plain", 204))
    web.add_action("first", "/twice", "GET", answer_with("first"))
    web.add_action("second", "/twice", "GET", answer_with("second"))
    web.Actions.append(Pathmoor.TWebActionItem("none", "/shadowed", "GET", None))
    web.add_action("shadowed", "/shadowed", "GET", answer_with("never tried"))
    for falsy in (0, "", False):
        web.add_action("falsy", f"/falsy-{falsy!r}", "GET", falsy)
    with TestClient(routed_app(web, way), raise_server_exceptions=False) as test_client:
        yield test_client


@pytest.mark.parametrize(
    "method, url, expected",
    [
        ("GET", "/page", (200, "text/html; charset=utf-8", "page")),
        ("GET", "/page?x=1", (200, "text/html; charset=utf-8", "page")),
        ("GET", "/teapot", (418, "text/plain; charset=utf-8", "short and stout")),
        ("GET", "/gone", (404, "text/html; charset=utf-8", "handler's own 404")),
        ("GET", "/broken", (500, "text/html; charset=utf-8", "handler's own 500")),
        ("GET", "/blank", (200, "text/html; charset=utf-8", "")),
        ("GET", "/returns", (200, "text/html; charset=utf-8", "")),
        ("GET", "/twice", (200, "text/html; charset=utf-8", "first")),
        # Only the first matching item counts, even when it has no handler.
        ("GET", "/shadowed", NOT_ALLOWED),
        ("GET", "/falsy-0", NOT_ALLOWED),
        ("GET", "/falsy-''", NOT_ALLOWED),
        ("GET", "/falsy-False", NOT_ALLOWED),
        ("POST", "/page", NOT_ALLOWED),
        ("DELETE", "/page", NOT_ALLOWED),
        ("HEAD", "/page", (405, "application/json", "")),
        ("OPTIONS", "/page", NOT_ALLOWED),
        ("HEAD", "/head", (204, "text/plain; charset=utf-8", "")),
        ("OPTIONS", "/options", (204, "text/plain; charset=utf-8", "")),
        ("GET", "/head", NOT_ALLOWED),
        ("GET", "/page/", NOT_FOUND),
        ("GET", "/Page", NOT_FOUND),
        ("GET", "/", NOT_FOUND),
        ("GET", "/nowhere", NOT_FOUND),
        ("POST", "/nowhere", NOT_FOUND),
    ],
)
def test_routing_table(client, method, url, expected):
    response = client.request(method, url)
    assert (response.status_code, response.headers["content-type"], response.text) == expected


def test_fixed_answers_carry_no_allowed_methods_and_nothing_after_the_body(client):
    for response in (client.post("/page"), client.get("/nowhere")):
        assert "allow" not in response.headers
        assert response.headers["content-length"] == str(len(response.content))


@pytest.mark.parametrize(
    "send, fields",
    [
        ({"json": {"a": {"b": [1, 2]}}}, {"a": {"b": [1, 2]}}),
        ({"data": {"x": "1", "y": ""}}, {"x": "1", "y": ""}),
        ({"content": b"plain words", "headers": {"content-type": "text/plain"}}, {}),
        ({"content": b"{not json", "headers": {"content-type": "application/json"}}, {}),
    ],
)
def test_handler_sees_body_and_query(client, send, fields):
    response = client.post("/echo?q=1&q=2", **send)
    seen = response.json()
    assert response.headers["content-type"] == "application/json"
    assert seen["fields"] == fields
    assert seen["query"] == {"q": "2"}
    assert seen["method"] == "POST"


def test_registration_and_item_changes_take_effect_with_the_next_request(client, web):
    assert client.get("/later").status_code == 404
    item = web.add_action("later", "/later", "GET", answer_with("now here"))
    assert client.get("/later").text == "now here"
    item.OnAction = None
    assert client.get("/later").status_code == 405
    item.PathInfo = "/moved"
    assert client.get("/moved").status_code == 405
    assert client.get("/later").status_code == 404


def test_decorator_alone_registers_nothing(client, web):
    decorator = web.add_action("tag only", "/tag-only", "GET")
    decorator.OnAction = answer_with("not a handler")
    assert client.get("/tag-only").status_code == 404


def test_handler_gets_sender_none_and_fresh_records(client, web):
    calls = []
    web.add_action("spy", "/spy", "GET", lambda *args: calls.append(args))
    client.get("/spy")
    client.get("/spy")
    (sender, req, res), (_, req2, res2) = calls
    assert sender is None
    assert isinstance(req, Pathmoor.TWebRequest) and isinstance(res, Pathmoor.TWebResponse)
    assert req is not req2 and res is not res2 and req.ContentFields is not req2.ContentFields
    assert isinstance(req.InternalRequest, Request)


def test_bytes_content_goes_out_unchanged(client, web):
    web.add_action("raw", "/raw", "GET", answer_with(b"\x00\xff\xfe", "application/octet-stream"))
    response = client.get("/raw")
    assert response.content == b"\x00\xff\xfe"
    assert response.headers["content-type"] == "application/octet-stream"


def test_coroutine_handler_is_dropped_unawaited(client, web):
    ran = []

    async def handler(sender, req, res):
        ran.append(True)
        res.Content = "ran"

    web.add_action("async", "/async", "GET", handler)
    with pytest.warns(RuntimeWarning, match="was never awaited"):
        response = client.get("/async")
    assert (response.status_code, response.text, ran) == (200, "", [])


def test_raising_handler_gives_500_and_the_app_keeps_serving(client, web):
    def handler(sender, req, res):
        res.Content = "half done"
        raise LookupError("handler failed")

    web.add_action("raise", "/raise", "GET", handler)
    response = client.get("/raise")
    assert response.status_code == 500 and "half done" not in response.text
    assert client.get("/page").text == "page"


def test_invalid_utf8_body_gives_500_before_routing(client, web):
    calls = []
    web.add_action("spy", "/spy", "POST", lambda *args: calls.append(args))
    for url in ("/spy", "/nowhere"):
        assert client.post(url, content=b"\xff\xfe").status_code == 500
    assert calls == []
    assert client.post("/spy", content="ünïcode".encode()).status_code == 200
    assert calls[0][1].Content == "ünïcode"


def dispatch_directly(web, method="GET", path="/", body=b""):
    request = Request(http_scope(method, path), body_receiver(body))
    return asyncio.run(web._dispatch(request))


def test_errors_leave_the_dispatch_unchanged(web):
    failure = LookupError("from the handler")

    def handler(sender, req, res):
        raise failure

    web.add_action("raise", "/raise", "GET", handler)
    with pytest.raises(LookupError) as raised:
        dispatch_directly(web, path="/raise")
    assert raised.value is failure
    with pytest.raises(UnicodeDecodeError):
        dispatch_directly(web, path="/nowhere", body=b"\xc3")


def test_method_is_compared_as_the_framework_reports_it(web):
    web.add_action("page", "/page", "get", answer_with("page"))
    assert dispatch_directly(web, "GET", "/page").body == b"page"
    assert dispatch_directly(web, "get", "/page").status_code == 405


def test_empty_registry_answers_404_after_reading_the_body(web):
    response = dispatch_directly(web, "POST", "/x", b"read anyway")
    assert (response.status_code, response.body, response.media_type) == (404, b"<h1>404 Not Found</h1>", "text/html")
    assert type(response) is Pathmoor.Response


def test_class_actions_are_called_as_bound_methods(client, web):
    class Site:
        def __init__(self):
            self.seen = []

        @web.add_action("hello", "/hello", "get")
        def hello(self, sender, req, res):
            self.seen.append(sender)
            res.Content = "hello from " + type(self).__name__

    site = Site()
    web.register_class_actions(site)
    assert client.get("/hello").text == "hello from Site"
    assert site.seen == [None]


def test_item_attributes_stand_on_the_left_and_method_follows_an_equal_path(web):
    seen = []

    class Recording(str):
        def __new__(cls, value, answer):
            text = super().__new__(cls, value)
            text.answer = answer
            return text

        def __eq__(self, other):
            seen.append((str(self), other))
            return self.answer

        __hash__ = str.__hash__

    skipped = web.add_action("skipped", "/skipped", "GET", answer_with("skipped"))
    skipped.PathInfo, skipped.Method = Recording("never equal", False), Recording("unread", True)
    matched = web.add_action("matched", "/x", "GET", answer_with("matched"))
    matched.PathInfo, matched.Method = Recording("any path", True), Recording("any method", True)
    assert dispatch_directly(web, "POST", "/anything").body == b"matched"
    assert seen == [("never equal", "/anything"), ("any path", "/anything"), ("any method", "POST")]
