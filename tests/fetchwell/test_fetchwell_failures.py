"""Failed requests: nothing is raised, the fallback comes back and the success flag is
cleared. Arguments that cannot be sent raise before any request; interrupts pass through."""

import types

import pytest
import requests

import Fetchwell

# operation -> (call with a path, fallback after a caught failure)
OPERATIONS = {
    "ZOP_GET": (lambda client, path: client.ZOP_GET(path), str),
    "ZOP_POST_JSON": (lambda client, path: client.ZOP_POST_JSON(path, {"a": 1}), str),
    "ZOP_POST_FORM": (lambda client, path: client.ZOP_POST_FORM(path, {"a": "1"}), str),
    "ZOP_POST_BLOB": (lambda client, path: client.ZOP_POST_BLOB(path, "f", b"x"), str),
    "ZOP_GET_BLOB": (lambda client, path: client.ZOP_GET_BLOB(path), b""),
    "ZOP_GET_JSON": (lambda client, path: client.ZOP_GET_JSON(path), None),
}


def with_previous_call(client):
    client.mi_LastStatusCode, client.ms_LastResponseText, client.mb_LastSuccess = 404, "previous", True
    client.OnResponse = lambda *args: pytest.fail("no response arrived, so no callback")
    return client


def session_error(client, path):
    """The exception that the client's own session raises for this path, as text."""
    with pytest.raises(requests.RequestException) as caught:
        client.session.get(f"{client.ms_BaseURL}/{path}", timeout=client.mi_Timeout)
    return str(caught.value)


def assert_failed(client, operation, result, expected_text):
    fallback = OPERATIONS[operation][1]
    if fallback is str:
        assert result == expected_text
    else:
        assert result == fallback and type(result) is type(fallback)
    assert client.mb_LastSuccess is False
    assert client.mi_LastStatusCode == 404
    kept_text = expected_text if operation == "ZOP_POST_JSON" else "previous"
    assert client.ms_LastResponseText == kept_text


@pytest.mark.parametrize("operation", list(OPERATIONS))
def test_refused_connection_gives_the_fallback(closed_port_url, operation, capsys):
    client = with_previous_call(Fetchwell.CLASS_Fetchwell())
    client.ZOP_SetBaseURL(closed_port_url)
    client.mb_Debug = True
    result = OPERATIONS[operation][0](client, "x")
    assert_failed(client, operation, result, session_error(client, "x"))
    assert capsys.readouterr().out == ""


@pytest.mark.parametrize("operation", ["ZOP_GET", "ZOP_POST_JSON", "ZOP_GET_JSON"])
def test_time_out_gives_the_fallback(client, operation):
    with_previous_call(client)
    client.mi_Timeout = 0.2
    result = OPERATIONS[operation][0](client, "late")
    if operation != "ZOP_GET_JSON":
        assert "Read timed out. (read timeout=0.2)" in result
    assert_failed(client, operation, result, result if operation != "ZOP_GET_JSON" else None)


@pytest.mark.parametrize("operation", list(OPERATIONS))
def test_initial_empty_base_url_is_rejected_by_the_session(operation):
    client = with_previous_call(Fetchwell.CLASS_Fetchwell())
    result = OPERATIONS[operation][0](client, "x")
    assert_failed(client, operation, result, "Invalid URL '/x': No scheme supplied. Perhaps you meant https:///x?")


def test_exception_text_is_str_of_the_exception(recorded):
    class Unusual(Exception):
        def __str__(self):
            return "unusual text"

    def fail(*args, **kwargs):
        raise Unusual()

    recorded.session = types.SimpleNamespace(get=fail, post=fail)
    assert recorded.ZOP_GET("a") == "unusual text"
    assert recorded.ZOP_POST_JSON("a", {}) == "unusual text"
    assert recorded.ms_LastResponseText == "unusual text"


def test_an_exception_while_recording_fails_the_request_after_what_was_stored(recorded):
    class Broken(Fetchwell.CLASS_Fetchwell):
        def _Internal_HandleResponse(self, resp):
            self.mi_LastStatusCode = resp.status_code
            raise ValueError("recording failed")

    client = Broken()
    client.session = recorded.session
    client.ZOP_SetBaseURL("http://canned.test")
    assert client.ZOP_GET("a") == "recording failed"
    assert (client.mi_LastStatusCode, client.mb_LastSuccess) == (200, False)


NOT_TEXT = [None, 5, b"/bytes"]


def unsendable_calls():
    for path in NOT_TEXT:
        for operation, (call, _) in OPERATIONS.items():
            yield pytest.param(lambda client, call=call, path=path: call(client, path), id=f"{operation}-{path!r}")
    yield pytest.param(lambda client: client.ZOP_POST_JSON("j", {"s": {1, 2}}), id="set in JSON")
    yield pytest.param(lambda client: client.ZOP_POST_JSON("j", object()), id="object as JSON")
    yield pytest.param(lambda client: client.ZOP_POST_JSON("j", {"k": "\ud800"}), id="unpaired surrogate")
    yield pytest.param(lambda client: client.ZOP_POST_JSON("j", {}, 5), id="headers neither mapping nor pairs")
    yield pytest.param(lambda client: client.ZOP_POST_JSON("j", {}, [("Accept",)]), id="headers pair too short")
    yield pytest.param(lambda client: client.ZOP_POST_BLOB("u", ["field"], b"x"), id="unhashable field name")


@pytest.mark.parametrize("call", list(unsendable_calls()))
def test_arguments_that_cannot_be_sent_raise_before_any_request(client, service, call):
    called = []
    client.OnResponse = lambda *args: called.append(args)
    before = dict(vars(client))
    with pytest.raises((TypeError, ValueError, AttributeError)):
        call(client)
    assert service.received == [] and called == []
    assert vars(client) == before


def test_json_is_looked_up_at_each_use(recorded, monkeypatch):
    monkeypatch.setattr(Fetchwell, "json", types.SimpleNamespace(dumps=lambda data, **options: f"{options}"))
    recorded.ZOP_POST_JSON("j", {})
    assert recorded.session.calls[-1][2][0] == ("data", b"{'ensure_ascii': False, 'indent': 2}\r\n")
    monkeypatch.delattr(Fetchwell, "json")
    with pytest.raises(NameError, match="name 'json' is not defined"):
        recorded.ZOP_POST_JSON("j", {})
    assert len(recorded.session.calls) == 1


@pytest.mark.parametrize("error", [KeyboardInterrupt, SystemExit])
def test_interrupts_from_the_session_pass_through(recorded, error):
    def interrupted(*args, **kwargs):
        raise error()

    recorded.mb_LastSuccess = True
    recorded.session = types.SimpleNamespace(get=interrupted, post=interrupted)
    for operation, (call, _) in OPERATIONS.items():
        with pytest.raises(error):
            call(recorded, "a")
    assert recorded.mb_LastSuccess is True


@pytest.mark.parametrize("error", [KeyboardInterrupt, SystemExit])
def test_interrupts_from_the_callback_pass_through_after_the_recording(client, error):
    def interrupted(*args):
        raise error()

    client.OnResponse = interrupted
    with pytest.raises(error):
        client.ZOP_GET("status/500")
    assert (client.mi_LastStatusCode, client.ms_LastResponseText, client.mb_LastSuccess) == (500, "status 500", False)


def test_session_and_time_out_are_read_inside_the_guarded_block(recorded):
    del recorded.mi_Timeout
    assert recorded.ZOP_GET("a") == "'CLASS_Fetchwell' object has no attribute 'mi_Timeout'"
    recorded.mi_Timeout = 1
    del recorded.session
    assert recorded.ZOP_GET_JSON("a") is None
    assert recorded.mb_LastSuccess is False


def test_base_url_is_read_before_the_guarded_block(recorded):
    del recorded.ms_BaseURL
    with pytest.raises(AttributeError):
        recorded.ZOP_GET("a")
