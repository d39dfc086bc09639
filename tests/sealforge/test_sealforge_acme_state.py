"""CLASS_ACME_SSL's state: constructor, directory table, setters, and the certificate key
that _ZOP_GenerateKey writes."""

import builtins
import os
from urllib.parse import urlsplit

import pytest
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import rsa

import Sealforge

Provider = Sealforge.ENUM_SSL_PROVIDER


def test_a_new_client_holds_the_seven_attributes_in_order():
    acme = Sealforge.CLASS_ACME_SSL()
    assert list(vars(acme)) == ["ms_OutputPath", "ms_Domain", "ms_Email", "me_Provider",
                                "Challenge_Token", "Challenge_Content", "ms_AcmeURL"]
    assert (acme.ms_OutputPath, acme.ms_Domain, acme.Challenge_Token, acme.Challenge_Content) == ("./ssl", "", "", "")
    assert acme.me_Provider is Provider.SSL_LETS_ENCRYPT
    local, _, domain = acme.ms_Email.partition("@")
    assert local and "." in domain
    for phase_one_only in ("client", "order", "http_chall"):
        with pytest.raises(AttributeError):
            getattr(acme, phase_one_only)


def test_the_directory_table_maps_the_four_authorities_to_https_directories():
    table = Sealforge.CLASS_ACME_SSL().ms_AcmeURL
    assert type(table) is dict
    assert list(table) == [Provider.SSL_LETS_ENCRYPT, Provider.SSL_ZEROSSL, Provider.SSL_BUYPASS, Provider.SSL_GOOGLE]
    parts = {provider: urlsplit(url) for provider, url in table.items()}
    assert all(part.scheme == "https" and part.netloc and not part.query for part in parts.values())
    assert {provider: part.path for provider, part in parts.items()} == {
        Provider.SSL_LETS_ENCRYPT: "/directory",
        Provider.SSL_ZEROSSL: "/v2/DV90",
        Provider.SSL_BUYPASS: "/acme/directory",
        Provider.SSL_GOOGLE: "/directory",
    }
    assert len({part.netloc for part in parts.values()}) == 4


def test_each_client_gets_its_own_directory_table():
    first, second = Sealforge.CLASS_ACME_SSL(), Sealforge.CLASS_ACME_SSL()
    first.ms_AcmeURL[Provider.SSL_LETS_ENCRYPT] = "https://elsewhere.example/directory"
    del first.ms_AcmeURL[Provider.SSL_GOOGLE]
    assert second.ms_AcmeURL == Sealforge.CLASS_ACME_SSL().ms_AcmeURL
    assert len(second.ms_AcmeURL) == 4


@pytest.mark.parametrize("setter, attribute", [
    ("ZOP_SetProvider", "me_Provider"),
    ("ZOP_SetDomain", "ms_Domain"),
    ("ZOP_SetOutputPath", "ms_OutputPath"),
    ("ZOP_SetEmail", "ms_Email"),
])
@pytest.mark.parametrize("value", [None, 7, Provider.SSL_SELF_SIGN, object()])
def test_setters_store_any_value_unchanged_and_touch_nothing_else(setter, attribute, value):
    acme = Sealforge.CLASS_ACME_SSL()
    expected = {**vars(acme), attribute: value}
    assert getattr(acme, setter)(value) is None
    assert vars(acme) == expected and getattr(acme, attribute) is value


@pytest.fixture
def output_directory(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "ssl").mkdir()
    return tmp_path / "ssl"


def test_the_certificate_key_is_returned_and_written_private_and_in_pkcs1(output_directory, capsys):
    acme = Sealforge.CLASS_ACME_SSL()
    first = acme._ZOP_GenerateKey()
    first_pem = (output_directory / "privkey.pem").read_bytes()
    second = acme._ZOP_GenerateKey()
    second_pem = (output_directory / "privkey.pem").read_bytes()

    assert isinstance(first, rsa.RSAPrivateKey)
    assert (first.key_size, first.public_key().public_numbers().e) == (2048, 65537)
    assert second_pem == second.private_bytes(serialization.Encoding.PEM,
                                              serialization.PrivateFormat.TraditionalOpenSSL,
                                              serialization.NoEncryption())
    assert second_pem.startswith(b"-----BEGIN RSA PRIVATE KEY-----\n")
    assert first_pem != second_pem
    assert first.private_numbers() != second.private_numbers()
    assert os.listdir(output_directory) == ["privkey.pem"]
    assert os.stat(output_directory / "privkey.pem").st_mode & 0o777 == 0o600
    assert capsys.readouterr().out == ""


def test_the_certificate_key_needs_an_existing_directory(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(FileNotFoundError):
        Sealforge.CLASS_ACME_SSL()._ZOP_GenerateKey()
    assert os.listdir(tmp_path) == []


class WritesHalfThenFails:
    def __init__(self, *args, **kwargs):
        self._file = builtins.open(*args, **kwargs)

    def write(self, data):
        self._file.write(data[: len(data) // 2])
        raise OSError("disk full")

    def __getattr__(self, name):
        return getattr(self._file, name)


def test_a_failed_key_write_keeps_the_previous_key_file(output_directory, monkeypatch):
    (output_directory / "privkey.pem").write_bytes(b"previous key")
    monkeypatch.setattr(Sealforge, "open", WritesHalfThenFails, raising=False)
    with pytest.raises(OSError, match="disk full"):
        Sealforge.CLASS_ACME_SSL()._ZOP_GenerateKey()
    assert os.listdir(output_directory) == ["privkey.pem"]
    assert (output_directory / "privkey.pem").read_bytes() == b"previous key"
