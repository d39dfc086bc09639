"""Many calls on every path, live and failing, with the interpreter's allocated blocks
staying flat."""

import contextlib
import types

import pytest
import requests

import Fetchwell
from fetchwell_support import canned_response, server_in_child_process


class Discard:
    def write(self, text):
        return len(text)

    def flush(self):
        pass


def quietly(action):
    """The action with its debug lines printed into nothing, so that no captured output grows."""

    def quiet():
        with contextlib.redirect_stdout(Discard()):
            action()

    return quiet


def failing_callback(client, status, text):
    raise ValueError(text)


def test_live_requests_do_not_leak(assert_no_leaks):
    with server_in_child_process() as url:
        client = Fetchwell.CLASS_Fetchwell()
        client.ZOP_SetBaseURL(url)
        client.mb_Debug = True
        client.OnResponse = failing_callback

        # Every operation runs on canned responses below; here the real response objects.
        def round_trip():
            client.ZOP_GET("missing")
            client.ZOP_POST_JSON("j", {"id": 7, "tag": "ä"}, {"X-Extra": "1"})
            client.ZOP_POST_BLOB("u", "file", b"\x00data", "n.bin", {"e": "1"})
            client.ZOP_GET_JSON("j")

        # requests and the standard library fill caches and free lists of their own over the
        # first few hundred rounds, and keep drifting (on 3.13 now and then by over 250
        # blocks); a reference leaked per call would show as 1200 or more.
        assert_no_leaks(quietly(round_trip), rounds=300, warmup=600, allowance=600)
        client.ZOP_Close()


def test_failure_paths_do_not_leak(recorded, assert_no_leaks):
    # A session that fails as a refused connection does; a real one adds noise of urllib3's own.
    def refuse(*args, **kwargs):
        raise requests.ConnectionError("refused", request=None)

    refused = Fetchwell.CLASS_Fetchwell()
    refused.session = types.SimpleNamespace(get=refuse, post=refuse)
    refused.ZOP_SetBaseURL("http://canned.test")
    recorded.session.response = canned_response(200, b"{broken")
    recorded.mb_Debug = True
    recorded.OnResponse = 0

    def failures():
        recorded.session.calls.clear()
        refused.ZOP_GET("x")
        refused.ZOP_POST_JSON("x", {})
        refused.ZOP_GET_BLOB("x")
        recorded.ZOP_GET_JSON("broken")
        for unsendable in (lambda: recorded.ZOP_GET(None), lambda: recorded.ZOP_POST_JSON("j", {1})):
            try:
                unsendable()
            except (AttributeError, TypeError):
                pass

    # Exceptions and their tracebacks fill the interpreter's free lists slowly (3.13 drifts by
    # about a hundred blocks); a reference leaked per round would show as 2000 or more.
    assert_no_leaks(quietly(failures), warmup=1000, allowance=400)


def test_canned_requests_do_not_leak(recorded, assert_no_leaks):
    recorded.session.response = canned_response(200, b'{"k": [1]}')

    def canned():
        recorded.session.calls.clear()
        recorded.ZOP_GET("a", {"q": 1})
        recorded.ZOP_POST_JSON("b", {"k": ["v"]}, [("X", "1")])
        recorded.ZOP_POST_FORM("c", {"f": "v"}, {"X": "1"})
        recorded.ZOP_POST_BLOB("d", "f", b"x", "n.bin", {"e": "1"})
        recorded.ZOP_GET_BLOB("e")
        recorded.ZOP_GET_JSON("f")

    assert_no_leaks(canned)
