"""A self-signed generation that fails part-way leaves the previous key and certificate as
they were and no staging file behind; only a failure after both are in place (the success
line) leaves the new pair."""

import builtins
import os
import types

import pytest

import Sealforge

PAIR = ["fullchain.pem", "privkey.pem"]


class Refused(Exception):
    pass


def refuse(*args, **kwargs):
    raise Refused()


def replaced(module, **attributes):
    """A stand-in for one of the module's packages with some attributes swapped."""
    return types.SimpleNamespace(**{**vars(module), **attributes})


@pytest.fixture
def previous_pair(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    Sealforge.CLASS_SelfSignSSL().ZOP_Generate()
    folder = tmp_path / "ssl"
    return folder, {name: (folder / name).read_bytes() for name in PAIR}


def opener_failing_at(call_number, failure):
    """The built-in open, except that its call_number-th call is handed to failure."""
    calls = []

    def opening(*args, **kwargs):
        calls.append(args)
        if len(calls) == call_number:
            return failure(*args, **kwargs)
        return builtins.open(*args, **kwargs)

    return opening


class WritesHalfThenFails:
    def __init__(self, *args, **kwargs):
        self._file = builtins.open(*args, **kwargs)

    def write(self, data):
        self._file.write(data[: len(data) // 2])
        self._file.flush()
        raise Refused()

    def __getattr__(self, name):
        return getattr(self._file, name)


FAILURES = {
    "signing": lambda: ("hashes", replaced(Sealforge.hashes, SHA256=refuse)),
    "building the certificate": lambda: ("x509", replaced(Sealforge.x509, CertificateBuilder=refuse)),
    "opening the key file": lambda: ("open", opener_failing_at(1, refuse)),
    "writing the key file": lambda: ("open", opener_failing_at(1, WritesHalfThenFails)),
    "opening the certificate file": lambda: ("open", opener_failing_at(2, refuse)),
    "writing the certificate file": lambda: ("open", opener_failing_at(2, WritesHalfThenFails)),
}


@pytest.mark.parametrize("failing_step", FAILURES)
def test_a_failed_generation_keeps_the_previous_pair_and_leaves_no_staging_file(
    previous_pair, monkeypatch, capsys, failing_step
):
    folder, before = previous_pair
    capsys.readouterr()
    name, stand_in = FAILURES[failing_step]()
    monkeypatch.setattr(Sealforge, name, stand_in, raising=False)
    with pytest.raises(Refused):
        Sealforge.CLASS_SelfSignSSL().ZOP_Generate()
    assert sorted(os.listdir(folder)) == PAIR
    assert {name: (folder / name).read_bytes() for name in PAIR} == before
    assert capsys.readouterr().out == ""


@pytest.mark.parametrize("failing_step", ["signing", "writing the certificate file"])
def test_a_first_generation_that_fails_leaves_an_empty_directory(tmp_path, monkeypatch, failing_step):
    monkeypatch.chdir(tmp_path)
    name, stand_in = FAILURES[failing_step]()
    monkeypatch.setattr(Sealforge, name, stand_in, raising=False)
    with pytest.raises(Refused):
        Sealforge.CLASS_SelfSignSSL().ZOP_Generate()
    assert os.listdir(tmp_path / "ssl") == []


def test_a_failing_success_line_comes_after_the_new_pair_is_in_place(previous_pair, monkeypatch):
    folder, before = previous_pair
    monkeypatch.setattr(Sealforge, "print", refuse, raising=False)
    with pytest.raises(Refused):
        Sealforge.CLASS_SelfSignSSL().ZOP_Generate()
    assert sorted(os.listdir(folder)) == PAIR
    after = {name: (folder / name).read_bytes() for name in PAIR}
    assert all(after[name] != before[name] for name in PAIR)
