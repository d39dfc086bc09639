"""The exact session call of each operation (URL, keyword arguments in order, None passed
on), the JSON header merge, and look-ups at the moment of use."""

import collections.abc

import pytest

import Fetchwell
from fetchwell_support import RecordingSession, canned_response

FIVE = [
    ("Content-Type", "application/json"),
    ("Accept", "*/*"),
    ("User-Agent", "curl/7.81.0"),
    ("Content-Length", "4"),
    ("Connection", "keep-alive"),
]


def test_each_operation_makes_exactly_its_session_call(recorded):
    params, fields, extra = {"q": 1}, {"f": "v"}, {"e": "x"}
    recorded.ZOP_GET("a", params)
    recorded.ZOP_GET_BLOB("b")
    recorded.ZOP_GET_JSON("c", params)
    recorded.ZOP_POST_JSON("d", {})
    recorded.ZOP_POST_FORM("e", fields)
    recorded.ZOP_POST_BLOB("f", "upload", b"data", "n.txt", extra)
    recorded.ZOP_POST_BLOB("g", "upload", b"data")
    base = "http://canned.test/"
    assert recorded.session.calls == [
        ("get", (base + "a",), [("params", params), ("timeout", 30)]),
        ("get", (base + "b",), [("params", None), ("timeout", 30)]),
        ("get", (base + "c",), [("params", params), ("timeout", 30)]),
        ("post", (base + "d",), [("data", b"{}\r\n"), ("headers", dict(FIVE)), ("timeout", 30)]),
        ("post", (base + "e",), [("data", fields), ("headers", None), ("timeout", 30)]),
        ("post", (base + "f",), [("files", {"upload": ("n.txt", b"data")}), ("data", extra), ("timeout", 30)]),
        ("post", (base + "g",), [("files", {"upload": ("upload.bin", b"data")}), ("data", None), ("timeout", 30)]),
    ]
    # Arguments go on as the very objects given.
    assert recorded.session.calls[0][2][0][1] is params
    assert recorded.session.calls[4][2][0][1] is fields
    assert recorded.session.calls[5][2][1][1] is extra


class HeaderMapping(collections.abc.Mapping):
    """A mapping that is no dict: merged through keys() and item access."""

    def __init__(self, items):
        self._items = dict(items)

    def __getitem__(self, key):
        return self._items[key]

    def __iter__(self):
        return iter(self._items)

    def __len__(self):
        return len(self._items)


def replaced(name, value):
    return [(key, value if key == name else old) for key, old in FIVE]


@pytest.mark.parametrize(
    "caller, merged",
    [
        (None, FIVE),
        ({}, FIVE),
        ([], FIVE),
        ({"Content-Type": "text/x"}, replaced("Content-Type", "text/x")),
        ({"content-type": "text/x"}, FIVE + [("content-type", "text/x")]),
        ({"Content-Length": "99"}, replaced("Content-Length", "99")),
        ({"Z": "1", "User-Agent": "mine", "A": "2"}, replaced("User-Agent", "mine") + [("Z", "1"), ("A", "2")]),
        ([("X-Pair", "1"), ("Accept", "a/b")], replaced("Accept", "a/b") + [("X-Pair", "1")]),
        (HeaderMapping({"X-Map": "m", "Connection": "close"}), replaced("Connection", "close") + [("X-Map", "m")]),
    ],
    ids=["None", "empty dict", "empty list", "same name", "other case", "length", "order", "pairs", "mapping"],
)
def test_post_json_merges_caller_headers_like_dict_update(recorded, caller, merged):
    snapshot = list(caller.items()) if hasattr(caller, "items") else caller
    recorded.ZOP_POST_JSON("j", {}, caller)
    headers = recorded.session.calls[-1][2][1][1]
    assert type(headers) is dict
    assert list(headers.items()) == merged
    assert (list(caller.items()) if hasattr(caller, "items") else caller) == snapshot


def test_post_json_headers_are_a_new_dict_at_every_call(recorded):
    recorded.ZOP_POST_JSON("j", {})
    recorded.session.calls[-1][2][1][1]["Accept"] = "tampered"
    recorded.ZOP_POST_JSON("j", {})
    assert recorded.session.calls[-1][2][1][1]["Accept"] == "*/*"


@pytest.mark.parametrize(
    "base, path, url",
    [
        ("http://h", "a/b", "http://h/a/b"),
        ("http://h", "/a/b", "http://h/a/b"),
        ("http://h", "///a//b/", "http://h/a//b/"),
        ("http://h", "", "http://h/"),
        ("http://h", " /a", "http://h/ /a"),
        ("http://h", "\\a", "http://h/\\a"),
        ("http://h/", "a", "http://h//a"),
        ("", "a", "/a"),
        (8080, "a", "8080/a"),
    ],
)
def test_url_joins_the_base_as_stored_and_the_path_without_leading_slashes(recorded, base, path, url):
    recorded.ms_BaseURL = base  # assigned directly: no stripping
    recorded.ZOP_GET(path)
    assert recorded.session.calls[-1][1] == (url,)


def test_session_and_time_out_are_read_at_each_call(recorded):
    first = recorded.session
    recorded.ZOP_GET("a")
    second = RecordingSession()
    timeout = (1.5, 2.5)
    recorded.session, recorded.mi_Timeout = second, timeout
    recorded.ZOP_POST_FORM("b", {})
    assert len(first.calls) == 1
    assert second.calls[0][2][-1] == ("timeout", timeout)
    assert second.calls[0][2][-1][1] is timeout


def test_a_subclass_recording_step_is_honoured(recorded):
    seen = []

    class Counting(Fetchwell.CLASS_Fetchwell):
        def _Internal_HandleResponse(self, resp):
            seen.append(resp)
            return "ignored"

    client = Counting()
    client.session = recorded.session
    client.ZOP_SetBaseURL("http://canned.test")
    assert client.ZOP_GET("a") == "canned"
    assert seen == [recorded.session.response]
    assert client.mi_LastStatusCode == 0


def test_results_come_from_the_response_not_from_the_attributes(recorded):
    outer, inner = canned_response(200, b"outer"), canned_response(500, b"inner")
    responses = iter([outer, inner])
    recorded.session.get = lambda *args, **kwargs: next(responses)

    def nested_call(client, status, text):
        if text == "outer":
            client.ZOP_GET("again")

    recorded.OnResponse = nested_call
    assert recorded.ZOP_GET("a") == "outer"
    assert (recorded.ms_LastResponseText, recorded.mb_LastSuccess) == ("inner", False)


def test_payload_downloads_test_the_truth_of_ok_and_leave_the_body_alone_otherwise(recorded):
    class Response:
        status_code, text, url = 200, "t", "u"

        def __init__(self, ok):
            self.ok = ok

        @property
        def content(self):
            return b"body" if self.ok else pytest.fail("content read after a false ok")

        def json(self):
            return {"ok": self.ok} if self.ok else pytest.fail("json() called after a false ok")

    for ok, blob, parsed in [(1, b"body", {"ok": 1}), (0, b"", None), ("", b"", None)]:
        recorded.session.response = Response(ok)
        assert recorded.ZOP_GET_BLOB("a") == blob
        assert recorded.ZOP_GET_JSON("a") == parsed
