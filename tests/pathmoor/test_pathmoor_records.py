"""The module's names and the three records: what TWebRequest takes from a framework request
and how it parses the body, the response defaults and the action item."""

import subprocess
import sys
import types
import urllib.parse

import fastapi
import fastapi.responses
import pytest
import typing
from starlette.requests import Request

import Pathmoor
from pathmoor_apps import http_scope


class FakeRequest:
    """What TWebRequest reads of a request, where a real one cannot show the case."""

    def __init__(self, method="GET", headers=None):
        self.url = types.SimpleNamespace(path="/fake")
        self.method = method
        self.query_params = object()
        self._headers = headers

    @property
    def headers(self):
        if self._headers is None:
            raise AssertionError("the headers were read")
        return self._headers


def framework_request(content_type=None):
    headers = [("content-type", content_type)] if content_type is not None else []
    return Request(http_scope("POST", "/form", b"a=1", headers))


def test_module_binds_the_imported_names_and_the_classes():
    expected = {
        "FastAPI": fastapi.FastAPI,
        "Request": fastapi.Request,
        "Response": fastapi.Response,
        "HTMLResponse": fastapi.responses.HTMLResponse,
        "Callable": typing.Callable,
        "List": typing.List,
        "Optional": typing.Optional,
        "urllib": urllib,
        "json": sys.modules["json"],
    }
    for name, value in expected.items():
        assert getattr(Pathmoor, name) is value, name
    assert Pathmoor.urllib.parse is urllib.parse
    public = [name for name in vars(Pathmoor) if not name.startswith("__")]
    assert public == list(expected) + ["TWebRequest", "TWebResponse", "TWebActionItem", "TWebModule"]
    assert Pathmoor.__doc__ is None and not hasattr(Pathmoor, "__all__")


@pytest.mark.parametrize("name", ["TWebRequest", "TWebResponse", "TWebActionItem", "TWebModule"])
def test_classes_are_plain_classes_made_by_type(name):
    cls = getattr(Pathmoor, name)
    assert type(cls) is type and cls.__bases__ == (object,)
    assert (cls.__module__, cls.__qualname__, cls.__doc__) == ("Pathmoor", name, None)
    assert cls.__repr__ is object.__repr__ and cls.__eq__ is object.__eq__


def test_import_fails_without_fastapi_responses_htmlresponse():
    script = (
        "import fastapi.responses, sys\n"
        "del fastapi.responses.HTMLResponse\n"
        "try:\n"
        "    import Pathmoor\n"
        "except ImportError as error:\n"
        "    print('ImportError', 'HTMLResponse' in str(error), 'Pathmoor' in sys.modules)\n"
    )
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert run.stdout.strip() == "ImportError True False", run.stderr


@pytest.mark.parametrize(
    "content_type, body, fields",
    [
        ("application/json", '{"a": {"b": [1, 2]}, "c": null}', {"a": {"b": [1, 2]}, "c": None}),
        ("application/json; charset=utf-8", '{"a": 1}', {"a": 1}),
        ("application/json-patch+json", '{"op": "add"}', {"op": "add"}),
        ("application/json", "[1, 2]", {}),
        ("application/json", '"text"', {}),
        ("application/json", "3", {}),
        ("application/json", "true", {}),
        ("application/json", "null", {}),
        ("application/json", "   ", {}),
        ("application/json", "{broken", {}),
        ("application/json", "a=1&b=2", {}),
        ("application/x-www-form-urlencoded", "a=1&a=2&b=", {"a": "1", "b": ""}),
        ("application/x-www-form-urlencoded; charset=utf-8", "x=%C3%A9+y", {"x": "é y"}),
        (None, '{"a": 1}', {}),
        ("Application/JSON", '{"a": 1}', {}),
        ("application/vnd.api+json", '{"a": 1}', {}),
        ("multipart/form-data; boundary=xyz", "--xyz--", {}),
        ("text/plain", "a=1", {}),
    ],
)
def test_body_fields_by_content_type(content_type, body, fields):
    record = Pathmoor.TWebRequest(framework_request(content_type), content=body)
    assert record.ContentFields == fields
    assert record.Content == body


def test_request_record_takes_the_framework_objects_as_they_are():
    request = Request(http_scope("GET", "/a%20b/", b"x=1&x=2"))
    record = Pathmoor.TWebRequest(request)
    assert list(vars(record)) == ["InternalRequest", "PathInfo", "Method", "QueryFields", "Content", "ContentFields"]
    assert record.InternalRequest is request
    assert record.QueryFields is request.query_params
    assert (record.PathInfo, record.Method, record.Content, record.ContentFields) == ("/a%20b/", "GET", "", {})


def test_method_keeps_its_case_and_records_never_share_fields():
    first, second = (Pathmoor.TWebRequest(FakeRequest(method="get")) for _ in range(2))
    assert first.Method == "get"
    assert first.ContentFields is not second.ContentFields


def test_empty_body_does_not_read_the_headers():
    record = Pathmoor.TWebRequest(FakeRequest(headers=None), "")
    assert record.ContentFields == {}


def test_header_lookup_failure_is_not_swallowed():
    class Headers:
        def get(self, key, default):
            raise ValueError("bad headers")

    with pytest.raises(ValueError, match="bad headers"):
        Pathmoor.TWebRequest(FakeRequest(headers=Headers()), "body")


def test_header_is_read_with_positional_key_and_default():
    seen = []

    class Headers:
        def get(self, *args, **kwargs):
            seen.append((args, kwargs))
            return ""

    Pathmoor.TWebRequest(FakeRequest(headers=Headers()), "body")
    assert seen == [(("content-type", ""), {})]


def test_parsers_are_read_from_the_module_at_the_moment_of_use(monkeypatch):
    parsed = {"from": "the replacement parser"}
    monkeypatch.setattr(Pathmoor, "json", types.SimpleNamespace(loads=lambda text: parsed))
    record = Pathmoor.TWebRequest(FakeRequest(headers={"content-type": "application/json"}), "anything")
    assert record.ContentFields is parsed

    calls = []
    replacement = types.SimpleNamespace(parse=types.SimpleNamespace(
        parse_qs=lambda *args, **kwargs: calls.append((args, kwargs)) or {"k": ["v", "w"]}))
    monkeypatch.setattr(Pathmoor, "urllib", replacement)
    record = Pathmoor.TWebRequest(FakeRequest(headers={"content-type": "application/x-www-form-urlencoded"}), "q")
    assert record.ContentFields == {"k": "v"}
    assert calls == [(("q",), {"keep_blank_values": True})]


@pytest.mark.parametrize("failure, swallowed", [(ValueError, True), (RuntimeError, True), (KeyboardInterrupt, False)])
def test_only_exception_family_errors_of_the_parser_are_swallowed(monkeypatch, failure, swallowed):
    def loads(text):
        raise failure("parser failed")

    monkeypatch.setattr(Pathmoor, "json", types.SimpleNamespace(loads=loads))
    request = FakeRequest(headers={"content-type": "application/json"})
    if swallowed:
        assert Pathmoor.TWebRequest(request, "{}").ContentFields == {}
    else:
        with pytest.raises(failure):
            Pathmoor.TWebRequest(request, "{}")


def test_request_without_url_fails_in_the_constructor():
    with pytest.raises(AttributeError):
        Pathmoor.TWebRequest(object())


def test_response_record_defaults():
    res = Pathmoor.TWebResponse()
    assert list(vars(res).items()) == [("Content", ""), ("ContentType", "text/html"), ("StatusCode", 200)]


def test_action_item_stores_its_arguments_with_the_method_upper_cased():
    def handler(sender, req, res):
        pass

    item = Pathmoor.TWebActionItem("name", "/Path/%7E/", "post", handler)
    assert list(vars(item).items()) == [
        ("Name", "name"), ("PathInfo", "/Path/%7E/"), ("Method", "POST"), ("OnAction", handler)]
    assert Pathmoor.TWebActionItem("", "", "get", None).OnAction is None


def test_action_item_calls_the_given_objects_own_upper():
    class Word(str):
        def upper(self):
            return "OWN"

    assert Pathmoor.TWebActionItem("n", "/p", Word("get"), None).Method == "OWN"


@pytest.mark.parametrize(
    "method, error",
    [(None, AttributeError), (5, AttributeError), (types.SimpleNamespace(upper="not callable"), TypeError)],
)
def test_action_item_without_a_callable_upper_fails(method, error):
    with pytest.raises(error):
        Pathmoor.TWebActionItem("n", "/p", method, None)
