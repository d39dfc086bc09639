"""_Internal_HandleResponse: the last-call attributes, the debug status line and the
response callback with its error rules."""

import io
import sys
import types

import pytest

import Fetchwell
from fetchwell_support import canned_response

URL = "http://canned.test/a?b=1"


@pytest.fixture
def fetchwell():
    return Fetchwell.CLASS_Fetchwell()


class WatchedResponse:
    """Notes, at each read of a response attribute, what the client held at that moment."""

    def __init__(self, client, failing=None):
        self.client, self.failing, self.reads = client, failing, []

    def _read(self, name, value):
        client = self.client
        self.reads.append((name, client.mi_LastStatusCode, client.ms_LastResponseText, client.mb_LastSuccess))
        if name == self.failing:
            raise LookupError(name)
        return value

    status_code = property(lambda self: self._read("status_code", 201))
    text = property(lambda self: self._read("text", "body"))
    ok = property(lambda self: self._read("ok", True))
    url = property(lambda self: self._read("url", URL))


def test_each_value_is_stored_straight_after_it_is_read(fetchwell):
    fetchwell.mb_Debug = True
    resp = WatchedResponse(fetchwell)
    fetchwell._Internal_HandleResponse(resp)
    assert resp.reads == [
        ("status_code", 0, "", False),
        ("text", 201, "", False),
        ("ok", 201, "body", False),
        ("status_code", 201, "body", True),
        ("url", 201, "body", True),
    ]


def test_a_failed_read_keeps_what_was_stored_before_it(fetchwell):
    with pytest.raises(LookupError):
        fetchwell._Internal_HandleResponse(WatchedResponse(fetchwell, failing="ok"))
    assert (fetchwell.mi_LastStatusCode, fetchwell.ms_LastResponseText, fetchwell.mb_LastSuccess) == (201, "body", False)


@pytest.mark.parametrize("status, ok", [(200, True), (404, False), (500, False)])
def test_values_are_recorded_from_the_response_unchanged(fetchwell, status, ok):
    assert fetchwell._Internal_HandleResponse(canned_response(status, b"text \xc3\xa4")) is None
    assert fetchwell.ZOP_GetLastStatus() == status
    assert fetchwell.ms_LastResponseText == "text ä"
    assert fetchwell.ZOP_IsSuccess() is ok


def test_values_of_a_substitute_response_are_stored_as_they_are(fetchwell):
    status, text, ok = object(), object(), object()
    fetchwell._Internal_HandleResponse(types.SimpleNamespace(status_code=status, text=text, ok=ok))
    assert fetchwell.mi_LastStatusCode is status and fetchwell.ms_LastResponseText is text
    assert fetchwell.mb_LastSuccess is ok


@pytest.mark.parametrize("debug", [True, 1, "yes"])
def test_any_true_debug_flag_prints_the_status_line(fetchwell, capsys, debug):
    fetchwell.mb_Debug = debug
    fetchwell._Internal_HandleResponse(canned_response(404, url=URL))
    assert capsys.readouterr().out == f"DEBUG [Status: 404] URL: {URL}\n"


def test_url_is_read_only_for_the_debug_line(fetchwell):
    substitute = types.SimpleNamespace(status_code=200, text="", ok=True)
    fetchwell._Internal_HandleResponse(substitute)
    fetchwell.mb_Debug = True
    with pytest.raises(AttributeError):
        fetchwell._Internal_HandleResponse(substitute)


def test_callback_gets_the_client_after_its_attributes_are_updated(fetchwell, capsys):
    seen = []

    def on_response(client, status, text):
        seen.append((client, status, text, client.ZOP_GetLastStatus(), client.ms_LastResponseText, client.ZOP_IsSuccess()))
        print("callback")
        return "ignored"

    fetchwell.mb_Debug = True
    fetchwell.OnResponse = on_response
    assert fetchwell._Internal_HandleResponse(canned_response(404, b"gone", url=URL)) is None
    assert seen == [(fetchwell, 404, "gone", 404, "gone", False)]
    assert capsys.readouterr().out == f"DEBUG [Status: 404] URL: {URL}\ncallback\n"


def fails_with(error):
    def on_response(client, status, text):
        raise error
    return on_response


def switches_debug_off_then_fails(client, status, text):
    client.mb_Debug = False
    raise ValueError("not printed")


@pytest.mark.parametrize(
    "callback, error_line",
    [
        (fails_with(ValueError("boom")), "DEBUG [Event Error]: boom\n"),
        (fails_with(RuntimeError()), "DEBUG [Event Error]: \n"),
        (0, "DEBUG [Event Error]: 'int' object is not callable\n"),
        ("", "DEBUG [Event Error]: 'str' object is not callable\n"),
        (False, "DEBUG [Event Error]: 'bool' object is not callable\n"),
        (lambda client: None, "DEBUG [Event Error]: <lambda>() takes 1 positional argument but 3 were given\n"),
        (switches_debug_off_then_fails, ""),
    ],
    ids=["raises", "empty text", "zero", "empty str", "False", "wrong arity", "debug switched off"],
)
def test_callback_exceptions_are_swallowed_and_shown_when_debugging(fetchwell, capsys, callback, error_line):
    fetchwell.mb_Debug = True
    fetchwell.OnResponse = callback
    assert fetchwell._Internal_HandleResponse(canned_response(200, url=URL)) is None
    assert capsys.readouterr().out == f"DEBUG [Status: 200] URL: {URL}\n" + error_line
    assert (fetchwell.mi_LastStatusCode, fetchwell.ms_LastResponseText, fetchwell.mb_LastSuccess) == (200, "canned", True)


def test_a_failing_callback_prints_nothing_without_debug(fetchwell, capsys):
    fetchwell.OnResponse = fails_with(ValueError("quiet"))
    fetchwell._Internal_HandleResponse(canned_response())
    assert capsys.readouterr().out == ""


def test_a_failed_read_inside_the_callback_block_is_swallowed_too(fetchwell, capsys):
    class TextOnce:
        status_code, ok, url = 200, True, URL
        reads = 0

        @property
        def text(self):
            TextOnce.reads += 1
            if TextOnce.reads > 1:
                raise LookupError("second read")
            return "first"

    fetchwell.mb_Debug = True
    fetchwell.OnResponse = lambda *args: pytest.fail("called without its arguments")
    fetchwell._Internal_HandleResponse(TextOnce())
    assert capsys.readouterr().out == f"DEBUG [Status: 200] URL: {URL}\nDEBUG [Event Error]: second read\n"


@pytest.mark.parametrize("error", [KeyboardInterrupt, SystemExit])
def test_callback_interrupts_and_exits_pass_through(fetchwell, error):
    fetchwell.OnResponse = fails_with(error())
    with pytest.raises(error):
        fetchwell._Internal_HandleResponse(canned_response(500, b"stored"))
    assert (fetchwell.mi_LastStatusCode, fetchwell.ms_LastResponseText) == (500, "stored")


def test_debug_lines_go_to_the_current_stdout(fetchwell, monkeypatch):
    replaced = io.StringIO()
    monkeypatch.setattr(sys, "stdout", replaced)
    fetchwell.mb_Debug = True
    fetchwell.OnResponse = fails_with(ValueError("x"))
    fetchwell._Internal_HandleResponse(canned_response(200, url=URL))
    assert replaced.getvalue() == f"DEBUG [Status: 200] URL: {URL}\nDEBUG [Event Error]: x\n"
