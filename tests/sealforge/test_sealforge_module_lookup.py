"""Operations read the module's attributes when they run: a rebound one takes effect with
the next call, a deleted one is a NameError; only os is used directly."""

import datetime
import ipaddress
import os
import pathlib
import types

import pytest
from cryptography import x509

import Sealforge
from sealforge_certificates import certificate_pem, write_chain

UTC = datetime.timezone.utc
FIXED_NOW = datetime.datetime(2031, 5, 17, 8, 30, 15, tzinfo=UTC)


@pytest.fixture(autouse=True)
def in_tmp_path(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    return tmp_path


def clock_at(moment):
    """A stand-in for the datetime module whose clock reads `moment`."""

    class FixedClock(datetime.datetime):
        @classmethod
        def now(cls, tz=None):
            return moment.astimezone(tz)

    return types.SimpleNamespace(datetime=FixedClock, timezone=datetime.timezone, timedelta=datetime.timedelta)


def replaced(module, **attributes):
    return types.SimpleNamespace(**{**vars(module), **attributes})


def generate():
    Sealforge.CLASS_SelfSignSSL().ZOP_Generate()


def check_existing_certificate():
    write_chain(pathlib.Path("ssl"), certificate_pem(datetime.timedelta(days=90)))
    Sealforge.CLASS_ACME_SSL().ZOP_CheckAndRenew()


FACADE = Sealforge.CLASS_Sealforge()


def set_facade_name():
    FACADE.ZOP_SetDomainOrIP("example.org")


def generate_certificate_key():
    os.mkdir("ssl")
    Sealforge.CLASS_ACME_SSL()._ZOP_GenerateKey()


@pytest.mark.parametrize(
    "name, operation",
    [(name, generate) for name in ["datetime", "ipaddress", "x509", "NameOID", "hashes", "rsa", "serialization"]]
    + [
        ("datetime", check_existing_certificate),
        ("x509", check_existing_certificate),
        ("rsa", generate_certificate_key),
        ("serialization", generate_certificate_key),
        ("ENUM_SSL_PROVIDER", Sealforge.CLASS_ACME_SSL),
        ("ENUM_SSL_PROVIDER", Sealforge.CLASS_Sealforge),
        ("ENUM_SSL_PROVIDER", set_facade_name),
        ("CLASS_SelfSignSSL", Sealforge.CLASS_Sealforge),
        ("CLASS_ACME_SSL", Sealforge.CLASS_Sealforge),
    ],
)
def test_a_deleted_module_attribute_is_a_name_error_at_its_use(monkeypatch, name, operation):
    monkeypatch.delattr(Sealforge, name)
    with pytest.raises(NameError) as raised:
        operation()
    assert type(raised.value) is NameError
    assert str(raised.value) == f"name '{name}' is not defined"
    assert raised.value.name == name


def test_os_is_used_directly_not_through_the_module_attribute(monkeypatch, in_tmp_path):
    monkeypatch.setattr(Sealforge, "os", None)
    generate()
    assert Sealforge.CLASS_ACME_SSL().ZOP_CheckAndRenew() is False


def test_a_module_level_print_is_found_before_the_built_in_one(monkeypatch, capsys):
    lines = []
    monkeypatch.setattr(Sealforge, "print", lines.append, raising=False)
    assert Sealforge.CLASS_ACME_SSL().ZOP_CheckAndRenew() is True
    assert lines == ["憑證不存在，啟動全新申請。"]
    assert capsys.readouterr().out == ""


@pytest.mark.parametrize("valid_days", [3650, 1, 0])
def test_the_validity_window_comes_from_the_datetime_attribute(monkeypatch, valid_days):
    monkeypatch.setattr(Sealforge, "datetime", clock_at(FIXED_NOW))
    generator = Sealforge.CLASS_SelfSignSSL()
    generator.mi_ValidDays = valid_days
    generator.ZOP_Generate()
    with open("ssl/fullchain.pem", "rb") as cert_file:
        cert = x509.load_pem_x509_certificate(cert_file.read())
    assert cert.not_valid_before_utc == FIXED_NOW - datetime.timedelta(days=1)
    assert cert.not_valid_after_utc == FIXED_NOW + datetime.timedelta(days=valid_days)


def test_the_renewal_check_reads_now_from_the_datetime_attribute(monkeypatch, in_tmp_path, capsys):
    write_chain(in_tmp_path / "ssl", certificate_pem(datetime.timedelta(days=10)))
    with open("ssl/fullchain.pem", "rb") as cert_file:
        expiry = x509.load_pem_x509_certificate(cert_file.read()).not_valid_after_utc
    monkeypatch.setattr(Sealforge, "datetime", clock_at(expiry - datetime.timedelta(days=100)))
    assert Sealforge.CLASS_ACME_SSL().ZOP_CheckAndRenew() is False
    assert capsys.readouterr().out == "網域  憑證剩餘天數: 100 天\n"


class NotAnAddress(ValueError):
    pass


def refuse_as(error):
    def refusing(*args):
        raise error("refused")

    return refusing


def alternative_names():
    with open("ssl/fullchain.pem", "rb") as cert_file:
        cert = x509.load_pem_x509_certificate(cert_file.read())
    return list(cert.extensions.get_extension_for_class(x509.SubjectAlternativeName).value)


@pytest.mark.parametrize(
    "name, stand_in",
    [
        ("ipaddress", lambda: replaced(ipaddress, ip_address=refuse_as(NotAnAddress))),
        ("x509", lambda: replaced(x509, IPAddress=refuse_as(ValueError))),
    ],
    ids=["the address parser", "the IP entry"],
)
def test_a_value_error_of_the_address_attempt_selects_the_dns_entry(monkeypatch, name, stand_in):
    monkeypatch.setattr(Sealforge, name, stand_in())
    generate()
    assert alternative_names() == [x509.DNSName("127.0.0.1")]


def test_another_error_of_the_address_attempt_passes(monkeypatch, in_tmp_path):
    monkeypatch.setattr(Sealforge, "ipaddress", replaced(ipaddress, ip_address=refuse_as(LookupError)))
    with pytest.raises(LookupError):
        generate()
