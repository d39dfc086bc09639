"""What each request operation puts on the wire and what it makes of the answer, against a
loopback server that records the requests it reads."""

import email
import email.policy

import pytest

BROWSER = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/122.0.0.0 Safari/537.36"
WORKED_EXAMPLE = bytes.fromhex(
    "7b 0d 0a 20 20 22 69 64 22 3a 20 37 2c 0d 0a 20 20 22 74 61 67 22 3a 20 22 c3 a4 22 0d 0a 7d 0d 0a"
)


def only_request(service):
    assert len(service.received) == 1
    return service.received[0]


def test_get_sends_the_query_and_the_browser_identity(client, service):
    assert client.ZOP_GET("//echo/", {"q": "a b", "n": 1}) == "ok"
    sent = only_request(service)
    assert (sent.method, sent.path, sent.body) == ("GET", "/echo/?q=a+b&n=1", b"")
    assert sent.header("User-Agent") == BROWSER
    assert sent.header("Content-Type") is None


@pytest.mark.parametrize("operation", ["ZOP_GET_BLOB", "ZOP_GET_JSON"])
def test_payload_downloads_get_like_get(client, service, operation):
    getattr(client, operation)("json/object", {"k": "v"})
    sent = only_request(service)
    assert (sent.method, sent.path, sent.body) == ("GET", "/json/object?k=v", b"")
    assert sent.header("User-Agent") == BROWSER


def test_post_json_sends_the_worked_example_byte_for_byte(client, service):
    assert client.ZOP_POST_JSON("items", {"id": 7, "tag": "ä"}) == "ok"
    sent = only_request(service)
    assert (sent.method, sent.path, sent.body) == ("POST", "/items", WORKED_EXAMPLE)
    assert sent.header("Content-Length") == "33"
    assert sent.header("Content-Type") == "application/json"
    assert sent.header("Accept") == "*/*"
    assert sent.header("User-Agent") == "curl/7.81.0"
    assert sent.header("Connection") == "keep-alive"


@pytest.mark.parametrize(
    "data, body",
    [
        ({}, b"{}\r\n"),
        ([], b"[]\r\n"),
        ("x", b'"x"\r\n'),
        ({"a": [1, {"b": "x\ny"}], "z": None},
         b'{\r\n  "a": [\r\n    1,\r\n    {\r\n      "b": "x\\ny"\r\n    }\r\n  ],\r\n  "z": null\r\n}\r\n'),
        ({"b": 1, "a": "\u4e2d\U0001f600"}, '{\r\n  "b": 1,\r\n  "a": "\u4e2d\U0001f600"\r\n}\r\n'.encode()),
    ],
    ids=["empty object", "empty array", "one line", "nested", "unsorted non-ASCII"],
)
def test_post_json_body_is_indented_crlf_utf8_with_its_length(client, service, data, body):
    client.ZOP_POST_JSON("j", data)
    sent = only_request(service)
    assert sent.body == body
    assert sent.header("Content-Length") == str(len(body))


def test_post_json_caller_headers_override_on_the_wire(client, service):
    client.ZOP_POST_JSON("j", {}, {"Content-Type": "application/vnd.test+json", "User-Agent": "mine", "X-Extra": "1"})
    sent = only_request(service)
    assert sent.header("Content-Type") == "application/vnd.test+json"
    assert sent.header("User-Agent") == "mine"
    assert sent.header("X-Extra") == "1"


@pytest.mark.parametrize(
    "headers, user_agent", [(None, BROWSER), ({"User-Agent": "mine", "X-Extra": "1"}, "mine")]
)
def test_post_form_sends_urlencoded_fields_with_the_sessions_or_callers_headers(client, service, headers, user_agent):
    assert client.ZOP_POST_FORM("form", {"a": "1", "b": "x y"}, headers) == "ok"
    sent = only_request(service)
    assert (sent.method, sent.path, sent.body) == ("POST", "/form", b"a=1&b=x+y")
    assert sent.header("Content-Type") == "application/x-www-form-urlencoded"
    assert sent.header("User-Agent") == user_agent
    assert sent.header("X-Extra") == (headers or {}).get("X-Extra")


def multipart_parts(sent):
    message = email.message_from_bytes(
        b"Content-Type: " + sent.header("Content-Type").encode() + b"\r\n\r\n" + sent.body, policy=email.policy.HTTP
    )
    assert message.is_multipart()
    return list(message.iter_parts())


@pytest.mark.parametrize(
    "arguments, file_name, fields",
    [
        (("up", "file", b"\x00\xffdata"), "upload.bin", {}),
        (("up", "file", b"\x00\xffdata", "report.pdf", {"note": "n\u00e4", "n": "2"}), "report.pdf",
         {"note": "n\u00e4", "n": "2"}),
    ],
    ids=["default file name", "named file and extra fields"],
)
def test_post_blob_sends_one_file_part_and_plain_fields(client, service, arguments, file_name, fields):
    assert client.ZOP_POST_BLOB(*arguments) == "ok"
    sent = only_request(service)
    assert (sent.method, sent.path) == ("POST", "/up")
    assert sent.header("User-Agent") == BROWSER
    parts = multipart_parts(sent)
    plain = {part.get_param("name", header="content-disposition"): part.get_payload(decode=True).decode() for part in parts[:-1]}
    assert plain == fields
    upload = parts[-1]
    assert upload.get_param("name", header="content-disposition") == "file"
    assert upload.get_filename() == file_name
    assert "Content-Type" not in upload
    assert upload.get_payload(decode=True) == b"\x00\xffdata"


TEXT_REQUESTS = {
    "ZOP_GET": lambda client, path: client.ZOP_GET(path),
    "ZOP_POST_JSON": lambda client, path: client.ZOP_POST_JSON(path, {"a": 1}),
    "ZOP_POST_FORM": lambda client, path: client.ZOP_POST_FORM(path, {"a": "1"}),
    "ZOP_POST_BLOB": lambda client, path: client.ZOP_POST_BLOB(path, "f", b"x"),
}


@pytest.mark.parametrize("status", [200, 404, 500])
@pytest.mark.parametrize("operation", list(TEXT_REQUESTS))
def test_text_requests_return_the_body_of_any_status_and_record_it(client, operation, status):
    calls = []
    client.OnResponse = lambda *args: calls.append(args[1:])
    assert TEXT_REQUESTS[operation](client, f"status/{status}") == f"status {status}"
    assert client.ZOP_GetLastStatus() == status
    assert client.ms_LastResponseText == f"status {status}"
    assert client.ZOP_IsSuccess() is (status < 400)
    assert calls == [(status, f"status {status}")]


@pytest.mark.parametrize(
    "path, result, success, status, text",
    [
        ("bytes", b"\x00\x01\xfe\xff", True, 200, "\x00\x01\ufffd\ufffd"),
        ("empty", b"", True, 200, ""),
        ("status/404", b"", False, 404, "status 404"),
        ("status/500", b"", False, 500, "status 500"),
    ],
)
def test_get_blob_returns_content_only_on_success(client, path, result, success, status, text):
    assert client.ZOP_GET_BLOB(path) == result
    assert (client.mb_LastSuccess, client.mi_LastStatusCode, client.ms_LastResponseText) == (success, status, text)


@pytest.mark.parametrize(
    "path, result, success, status",
    [
        ("json/object", {"name": "ä", "n": 1}, True, 200),
        ("json/array", [1, 2, 3], True, 200),
        ("json/null", None, True, 200),
        ("json/broken", None, False, 200),
        ("empty", None, False, 200),
        ("json/404", None, False, 404),
    ],
)
def test_get_json_parses_only_successful_bodies(client, path, result, success, status):
    calls = []
    client.OnResponse = lambda *args: calls.append(args[1])
    assert client.ZOP_GET_JSON(path) == result
    assert (client.mb_LastSuccess, client.mi_LastStatusCode) == (success, status)
    assert calls == [status]


def test_debug_line_of_a_live_request(client, service, capsys):
    client.mb_Debug = True
    client.ZOP_GET("status/404?x=1")
    assert capsys.readouterr().out == f"DEBUG [Status: 404] URL: {service.url}/status/404?x=1\n"
