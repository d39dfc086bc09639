import os

import pytest
import requests

from pebble import LocalAuthority, PebbleUnavailable, running_pebble, serving_answers


@pytest.fixture(scope="session")
def _pebble_session(tmp_path_factory):
    try:
        with running_pebble(tmp_path_factory.mktemp("pebble")) as pebble:
            with serving_answers(pebble.http_port) as answers:
                yield pebble, answers
    except PebbleUnavailable as missing:
        pytest.skip(f"ACME end-to-end tests need a local Pebble: {missing}")


@pytest.fixture
def acme_authority(_pebble_session, monkeypatch):
    """A real ACME authority on loopback; the ACME client trusts it through the environment
    only, as an application's would."""
    pebble, answers = _pebble_session
    monkeypatch.setenv("REQUESTS_CA_BUNDLE", pebble.ca_bundle)
    for name in ("NO_PROXY", "no_proxy"):
        kept = os.environ.get(name)
        monkeypatch.setenv(name, ",".join(filter(None, ["127.0.0.1", "localhost", kept])))
    answers.clear()
    return LocalAuthority(pebble.directory_url, answers)


@pytest.fixture
def network_calls(monkeypatch):
    """Every HTTP request that requests would send; the request fails instead of leaving."""
    calls = []

    def refuse(session, request, **kwargs):
        calls.append(request.url)
        raise AssertionError(f"unexpected network access: {request.method} {request.url}")

    monkeypatch.setattr(requests.Session, "send", refuse)
    return calls
