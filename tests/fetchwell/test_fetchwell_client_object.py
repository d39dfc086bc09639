"""The client object itself: construction, base URL, the session's browser identity, the
getters and closing."""

import types

import pytest
import requests

import Fetchwell

BROWSER = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/122.0.0.0 Safari/537.36"


def test_new_client_has_its_initial_state_in_order():
    client = Fetchwell.CLASS_Fetchwell()
    assert list(vars(client)) == [
        "session", "ms_BaseURL", "ms_LastResponseText", "mb_LastSuccess",
        "mi_LastStatusCode", "mb_Debug", "mi_Timeout", "OnResponse",
    ]
    assert isinstance(client.session, requests.Session)
    assert client.session.headers["User-Agent"] == BROWSER
    assert (client.ms_BaseURL, client.ms_LastResponseText) == ("", "")
    assert client.mb_LastSuccess is False and client.mb_Debug is False and client.OnResponse is None
    assert client.ZOP_GetLastStatus() == 0 and client.ZOP_IsSuccess() is False
    assert client.mi_Timeout == 30
    assert Fetchwell.CLASS_Fetchwell().session is not client.session


@pytest.mark.parametrize("timeout", [5, None, 0.25, (1, 2)])
def test_timeout_is_stored_unchanged_by_position_or_name(timeout):
    assert Fetchwell.CLASS_Fetchwell(timeout).mi_Timeout is timeout
    assert Fetchwell.CLASS_Fetchwell(timeout=timeout).mi_Timeout is timeout


@pytest.mark.parametrize(
    "given, stored",
    [
        ("http://h:1/api///", "http://h:1/api"),
        ("///", ""),
        ("", ""),
        ("http://h/ /", "http://h/ "),
        ("//h//a/b", "//h//a/b"),
    ],
)
def test_set_base_url_strips_only_trailing_slashes(given, stored):
    client = Fetchwell.CLASS_Fetchwell()
    assert client.ZOP_SetBaseURL(given) is None
    assert client.ms_BaseURL == stored


@pytest.mark.parametrize("bad", [None, 42, b"http://h/"])
def test_set_base_url_without_usable_rstrip_raises_and_keeps_the_old_base(bad):
    client = Fetchwell.CLASS_Fetchwell()
    client.ZOP_SetBaseURL("http://kept")
    with pytest.raises(TypeError if isinstance(bad, bytes) else AttributeError):
        client.ZOP_SetBaseURL(bad)
    assert client.ms_BaseURL == "http://kept"


def test_constructor_calls_a_subclass_override_of_set_browser_header():
    class Quiet(Fetchwell.CLASS_Fetchwell):
        def ZOP_SetBrowserHeader(self):
            self.session.headers["User-Agent"] = "quiet/1"

    assert Quiet().session.headers["User-Agent"] == "quiet/1"


def test_set_browser_header_restores_the_browser_string_and_keeps_other_defaults():
    client = Fetchwell.CLASS_Fetchwell()
    client.session.headers["User-Agent"] = "changed"
    client.session.headers["X-Kept"] = "yes"
    assert client.ZOP_SetBrowserHeader() is None
    assert client.session.headers["User-Agent"] == BROWSER
    assert client.session.headers["X-Kept"] == "yes"


def test_getters_return_the_stored_objects_unchanged():
    client = Fetchwell.CLASS_Fetchwell()
    status, success = object(), object()
    client.mi_LastStatusCode, client.mb_LastSuccess = status, success
    assert client.ZOP_GetLastStatus() is status
    assert client.ZOP_IsSuccess() is success
    del client.mi_LastStatusCode
    with pytest.raises(AttributeError):
        client.ZOP_GetLastStatus()


class CountingSession(requests.Session):
    made = []

    def __init__(self):
        super().__init__()
        self.closed = 0
        CountingSession.made.append(self)

    def close(self):
        self.closed += 1
        super().close()


def test_session_class_is_looked_up_at_each_construction_and_close_is_passed_on(monkeypatch):
    monkeypatch.setattr(Fetchwell, "requests", types.SimpleNamespace(Session=CountingSession))
    client = Fetchwell.CLASS_Fetchwell()
    assert client.session is CountingSession.made[-1]
    assert client.ZOP_Close() is None
    client.ZOP_Close()
    assert client.session.closed == 2


def test_constructor_without_module_requests_raises_name_error(monkeypatch):
    monkeypatch.delattr(Fetchwell, "requests")
    with pytest.raises(NameError, match="name 'requests' is not defined"):
        Fetchwell.CLASS_Fetchwell()


def test_requests_after_close_are_handed_to_the_session(client):
    client.ZOP_Close()
    assert client.ZOP_GET("status/200") == "status 200"
