"""CLASS_SelfSignSSL: its state, and the key and certificate that ZOP_Generate writes."""

import datetime
import ipaddress
import os

import pytest
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import ExtensionOID, NameOID

import Sealforge

SUCCESS = "成功產生自簽憑證 -> "


@pytest.fixture(autouse=True)
def in_tmp_path(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    return tmp_path


def generated(common_name=None, output_path=None):
    generator = Sealforge.CLASS_SelfSignSSL()
    if common_name is not None:
        generator.ZOP_SetCommonName(common_name)
    if output_path is not None:
        generator.ZOP_SetOutputPath(output_path)
    assert generator.ZOP_Generate() is None
    folder = generator.ms_OutputPath
    with open(os.path.join(folder, "privkey.pem"), "rb") as key_file:
        key_pem = key_file.read()
    with open(os.path.join(folder, "fullchain.pem"), "rb") as cert_file:
        cert_pem = cert_file.read()
    return key_pem, cert_pem


def test_a_new_generator_holds_the_defaults_in_order():
    generator = Sealforge.CLASS_SelfSignSSL()
    assert vars(generator) == {"ms_OutputPath": "./ssl", "ms_CommonName": "127.0.0.1", "mi_ValidDays": 3650}
    assert list(vars(generator)) == ["ms_OutputPath", "ms_CommonName", "mi_ValidDays"]


@pytest.mark.parametrize("setter, attribute", [("ZOP_SetOutputPath", "ms_OutputPath"),
                                               ("ZOP_SetCommonName", "ms_CommonName")])
@pytest.mark.parametrize("value", [None, 42, b"bytes", object()])
def test_setters_store_any_value_unchanged(setter, attribute, value):
    generator = Sealforge.CLASS_SelfSignSSL()
    assert getattr(generator, setter)(value) is None
    assert getattr(generator, attribute) is value


def test_a_new_generator_writes_a_pkcs1_key_and_its_self_signed_ca_certificate_into_ssl(in_tmp_path, capsys):
    before = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    key_pem, cert_pem = generated()
    after = datetime.datetime.now(datetime.timezone.utc)

    assert sorted(os.listdir(in_tmp_path / "ssl")) == ["fullchain.pem", "privkey.pem"]
    assert capsys.readouterr().out == SUCCESS + os.path.join("./ssl", "fullchain.pem") + "\n"

    assert key_pem.startswith(b"-----BEGIN RSA PRIVATE KEY-----\n")
    assert key_pem.endswith(b"-----END RSA PRIVATE KEY-----\n")
    key = serialization.load_pem_private_key(key_pem, password=None)
    assert isinstance(key, rsa.RSAPrivateKey)
    assert (key.key_size, key.public_key().public_numbers().e) == (2048, 65537)
    assert key_pem == key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.TraditionalOpenSSL,
                                        serialization.NoEncryption())

    assert cert_pem.count(b"-----BEGIN CERTIFICATE-----") == 1
    assert cert_pem.startswith(b"-----BEGIN CERTIFICATE-----") and cert_pem.endswith(b"-----END CERTIFICATE-----\n")
    cert = x509.load_pem_x509_certificate(cert_pem)
    assert cert.public_key() == key.public_key()
    assert cert.subject == cert.issuer == x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "127.0.0.1")])
    cert.verify_directly_issued_by(cert)
    assert isinstance(cert.signature_hash_algorithm, hashes.SHA256)

    assert [e.oid for e in cert.extensions] == [ExtensionOID.SUBJECT_ALTERNATIVE_NAME, ExtensionOID.BASIC_CONSTRAINTS]
    alternative, constraints = cert.extensions
    assert not alternative.critical
    assert list(alternative.value) == [x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]
    assert constraints.critical and constraints.value == x509.BasicConstraints(ca=True, path_length=None)

    one_day, ten_years = datetime.timedelta(days=1), datetime.timedelta(days=3650)
    assert before - one_day <= cert.not_valid_before_utc <= after - one_day
    assert before + ten_years <= cert.not_valid_after_utc <= after + ten_years


@pytest.mark.parametrize(
    "common_name, entry",
    [
        ("::1", x509.IPAddress(ipaddress.ip_address("::1"))),
        ("2001:db8::7", x509.IPAddress(ipaddress.ip_address("2001:db8::7"))),
        ("10.1.2.3", x509.IPAddress(ipaddress.ip_address("10.1.2.3"))),
        ("Host.Example.COM", x509.DNSName("Host.Example.COM")),
        ("[::1]", x509.DNSName("[::1]")),
        ("127.0.0.1:8443", x509.DNSName("127.0.0.1:8443")),
        ("localhost", x509.DNSName("localhost")),
    ],
)
def test_the_common_name_gives_exactly_one_alternative_name_of_its_kind(common_name, entry):
    _, cert_pem = generated(common_name)
    cert = x509.load_pem_x509_certificate(cert_pem)
    assert list(cert.extensions.get_extension_for_class(x509.SubjectAlternativeName).value) == [entry]
    assert cert.subject.get_attributes_for_oid(NameOID.COMMON_NAME)[0].value == common_name


def test_an_empty_common_name_fails_where_the_library_refuses_it_and_writes_nothing(in_tmp_path, capsys):
    # The certificate library does not take an empty common name; its error passes unchanged.
    with pytest.raises(ValueError) as library_refusal:
        x509.NameAttribute(NameOID.COMMON_NAME, "")
    generator = Sealforge.CLASS_SelfSignSSL()
    generator.ZOP_SetCommonName("")
    with pytest.raises(ValueError) as raised:
        generator.ZOP_Generate()
    assert str(raised.value) == str(library_refusal.value)
    assert os.listdir(in_tmp_path / "ssl") == []
    assert capsys.readouterr().out == ""


def test_a_common_name_that_is_no_text_fails_in_the_dns_entry_and_writes_nothing(in_tmp_path):
    generator = Sealforge.CLASS_SelfSignSSL()
    generator.ZOP_SetCommonName(None)  # not an address (ValueError), and no DNS text either
    with pytest.raises(TypeError):
        generator.ZOP_Generate()
    assert os.listdir(in_tmp_path / "ssl") == []


def test_each_generation_replaces_both_files_with_a_new_key_and_serial(in_tmp_path):
    first_key, first_cert = generated()
    second_key, second_cert = generated()
    assert first_key != second_key
    assert (x509.load_pem_x509_certificate(first_cert).serial_number
            != x509.load_pem_x509_certificate(second_cert).serial_number)
    assert sorted(os.listdir(in_tmp_path / "ssl")) == ["fullchain.pem", "privkey.pem"]


def test_a_missing_nested_output_directory_is_created_whole(in_tmp_path, capsys):
    generated(output_path="deep/er/certs")
    assert sorted(os.listdir(in_tmp_path / "deep/er/certs")) == ["fullchain.pem", "privkey.pem"]
    assert capsys.readouterr().out == SUCCESS + os.path.join("deep/er/certs", "fullchain.pem") + "\n"


def test_the_success_line_carries_a_long_path_whole(in_tmp_path, capsys):
    # A C-level write would cut a line of this length; print must not.
    output_path = os.path.join(*["d" * 200] * 6)
    generated(output_path=output_path)
    assert capsys.readouterr().out == SUCCESS + os.path.join(output_path, "fullchain.pem") + "\n"


def test_an_output_path_that_is_a_regular_file_fails_and_writes_nothing(in_tmp_path, capsys):
    (in_tmp_path / "occupied").write_bytes(b"not a directory")
    generator = Sealforge.CLASS_SelfSignSSL()
    generator.ZOP_SetOutputPath("occupied")
    with pytest.raises(NotADirectoryError):
        generator.ZOP_Generate()
    assert (in_tmp_path / "occupied").read_bytes() == b"not a directory"
    assert os.listdir(in_tmp_path) == ["occupied"]
    assert capsys.readouterr().out == ""


def test_an_empty_output_path_fails_in_the_directory_creation():
    generator = Sealforge.CLASS_SelfSignSSL()
    generator.ZOP_SetOutputPath("")
    with pytest.raises(FileNotFoundError):
        generator.ZOP_Generate()


def test_the_key_file_is_private_from_its_first_byte_and_the_certificate_is_not(in_tmp_path, monkeypatch):
    modes_at_first_write = {}

    class Watched:
        def __init__(self, file):
            self._file = file

        def write(self, data):
            mode = os.fstat(self._file.fileno()).st_mode & 0o777
            modes_at_first_write.setdefault(b"PRIVATE KEY" in data, mode)
            return self._file.write(data)

        def __getattr__(self, name):
            return getattr(self._file, name)

    # A world-readable key from elsewhere must not pass its mode on to the new one.
    (in_tmp_path / "ssl").mkdir()
    (in_tmp_path / "ssl" / "privkey.pem").write_bytes(b"old")
    os.chmod(in_tmp_path / "ssl" / "privkey.pem", 0o644)
    monkeypatch.setattr(Sealforge, "open", lambda *args, **kwargs: Watched(open(*args, **kwargs)), raising=False)
    umask = os.umask(0o022)
    try:
        generated()
    finally:
        os.umask(umask)
    assert modes_at_first_write == {True: 0o600, False: 0o644}
    assert os.stat(in_tmp_path / "ssl" / "privkey.pem").st_mode & 0o777 == 0o600
    assert os.stat(in_tmp_path / "ssl" / "fullchain.pem").st_mode & 0o777 == 0o644
