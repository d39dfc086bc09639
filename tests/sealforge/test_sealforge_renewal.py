"""CLASS_ACME_SSL.ZOP_CheckAndRenew: due when "fullchain.pem" is missing or its first
certificate has 30 whole days or fewer left."""

import datetime
import os
import types
import warnings

import pytest
from cryptography import x509
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import ec

import Sealforge
from sealforge_certificates import certificate_pem, write_chain

NOT_FOUND = "憑證不存在，啟動全新申請。\n"
RENEWAL = "少於或等於 30 天，觸發更新流程...\n"
# Certificates hold whole seconds and the check runs a moment after they are made: the
# margin keeps each case on its side of the day boundary.
MARGIN = datetime.timedelta(minutes=2)


def day_line(domain, days):
    return f"網域 {domain} 憑證剩餘天數: {days} 天\n"


@pytest.fixture(autouse=True)
def in_tmp_path(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    return tmp_path


@pytest.fixture
def acme():
    checker = Sealforge.CLASS_ACME_SSL()
    checker.ZOP_SetDomain("renewal.example")
    return checker


@pytest.mark.parametrize("existing", [[], ["ssl"]], ids=["no directory", "empty directory"])
def test_a_missing_certificate_is_due(in_tmp_path, acme, capsys, existing):
    for folder in existing:
        (in_tmp_path / folder).mkdir()
    assert acme.ZOP_CheckAndRenew() is True
    assert capsys.readouterr().out == NOT_FOUND
    assert sorted(os.listdir(in_tmp_path)) == existing


DAY, HOUR = datetime.timedelta(days=1), datetime.timedelta(hours=1)


@pytest.mark.parametrize(
    "remaining, days, due",
    [
        (400 * DAY + MARGIN, 400, False),
        (31 * DAY + MARGIN, 31, False),
        (31 * DAY - MARGIN, 30, True),
        (30 * DAY + 23 * HOUR, 30, True),
        (30 * DAY + MARGIN, 30, True),
        (29 * DAY + 23 * HOUR, 29, True),
        (5 * HOUR, 0, True),
        (-HOUR, -1, True),
        (-(2 * DAY + HOUR), -3, True),
    ],
    ids=["400 days", "31 days", "31 days less a little", "30 days 23 hours", "30 days", "29 days 23 hours",
         "5 hours", "expired an hour ago", "expired 2 days 1 hour ago"],
)
def test_whole_days_left_decide_and_are_printed(in_tmp_path, acme, capsys, remaining, days, due):
    write_chain(in_tmp_path / "ssl", certificate_pem(remaining))
    before = dict(vars(acme))
    assert acme.ZOP_CheckAndRenew() is due
    assert capsys.readouterr().out == day_line("renewal.example", days) + (RENEWAL if due else "")
    assert vars(acme) == before


class DisplayedDomain(str):
    def __str__(self):
        return "displayed.example"


@pytest.mark.parametrize(
    "domain, shown",
    [("", ""), (None, "None"), ("例子.example", "例子.example"), (DisplayedDomain("raw.example"), "displayed.example")],
)
def test_the_day_line_shows_the_domain_as_an_f_string_does(in_tmp_path, capsys, domain, shown):
    assert f"{domain}" == shown
    write_chain(in_tmp_path / "ssl", certificate_pem(90 * DAY + MARGIN))
    checker = Sealforge.CLASS_ACME_SSL()
    checker.ms_Domain = domain
    assert checker.ZOP_CheckAndRenew() is False
    assert capsys.readouterr().out == day_line(shown, 90)


@pytest.mark.parametrize(
    "first, later, due",
    [(90 * DAY + MARGIN, 5 * DAY, False), (5 * DAY + MARGIN, 90 * DAY, True)],
    ids=["later expires sooner", "later expires later"],
)
@pytest.mark.parametrize("line_end", [b"\n", b"\r\n"], ids=["LF", "CR LF"])
def test_only_the_first_certificate_of_a_chain_counts(in_tmp_path, acme, capsys, first, later, due, line_end):
    path = write_chain(in_tmp_path / "ssl", certificate_pem(first), certificate_pem(later), line_end=line_end)
    written = path.read_bytes()
    assert acme.ZOP_CheckAndRenew() is due
    assert capsys.readouterr().out.startswith(day_line("renewal.example", first.days))
    assert path.read_bytes() == written


def test_a_fresh_self_signed_pair_in_the_same_directory_is_not_due(acme, capsys):
    Sealforge.CLASS_SelfSignSSL().ZOP_Generate()
    capsys.readouterr()
    assert acme.ZOP_CheckAndRenew() is False
    assert capsys.readouterr().out == day_line("renewal.example", 3649)


def test_the_check_raises_no_deprecation_warning(in_tmp_path, acme):
    write_chain(in_tmp_path / "ssl", certificate_pem(10 * DAY))
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert acme.ZOP_CheckAndRenew() is True


class OlderCertificate:
    """A certificate as older cryptography releases give it: a naive UTC expiry only."""

    def __init__(self, certificate):
        self.not_valid_after = certificate.not_valid_after_utc.replace(tzinfo=None)


def test_a_certificate_without_an_aware_expiry_answers_the_same(in_tmp_path, acme, capsys, monkeypatch):
    write_chain(in_tmp_path / "ssl", certificate_pem(30 * DAY + MARGIN))
    older = types.SimpleNamespace(load_pem_x509_certificate=lambda data: OlderCertificate(
        x509.load_pem_x509_certificate(data)))
    monkeypatch.setattr(Sealforge, "x509", older)
    assert acme.ZOP_CheckAndRenew() is True
    assert capsys.readouterr().out == day_line("renewal.example", 30) + RENEWAL


def private_key_pem():
    return ec.generate_private_key(ec.SECP256R1()).private_bytes(
        serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8, serialization.NoEncryption())


@pytest.mark.parametrize(
    "content, error",
    [
        (b"", ValueError),
        (lambda: certificate_pem(90 * DAY)[:200], ValueError),
        (private_key_pem, ValueError),
        (lambda: certificate_pem(90 * DAY).replace(b"M", b"!", 3), ValueError),
    ],
    ids=["empty", "truncated", "another PEM kind", "damaged base64"],
)
def test_a_file_without_a_certificate_fails_unchanged_and_prints_nothing(in_tmp_path, acme, capsys, content, error):
    data = content() if callable(content) else content
    path = write_chain(in_tmp_path / "ssl", data)
    with pytest.raises(error):
        acme.ZOP_CheckAndRenew()
    assert capsys.readouterr().out == ""
    assert path.read_bytes() == data


def test_an_unreadable_path_fails_with_opens_error(in_tmp_path, acme, capsys):
    (in_tmp_path / "ssl" / "fullchain.pem").mkdir(parents=True)
    with pytest.raises(IsADirectoryError):
        acme.ZOP_CheckAndRenew()
    assert capsys.readouterr().out == ""
