"""Phase 2 that fails after its new key is written puts the previous key back: the very entry
that stood at privkey.pem, kept aside without being opened, read or followed."""

import os
import stat

import pytest
from cryptography import x509
from cryptography.hazmat.primitives import serialization

import Sealforge
from children import run_capped

pytest.importorskip("acme", reason="the ACME phases need the acme package")


@pytest.fixture
def acme(tmp_path):
    client = Sealforge.CLASS_ACME_SSL()
    client.ZOP_SetOutputPath(str(tmp_path))
    client.ZOP_SetDomain("acme-test.example")
    return client


def test_failed_phase_two_puts_the_previous_key_back(acme, tmp_path):
    previous = b"-----BEGIN RSA PRIVATE KEY-----\nprevious\n-----END RSA PRIVATE KEY-----\n"
    (tmp_path / "privkey.pem").write_bytes(previous)
    (tmp_path / "fullchain.pem").write_bytes(b"previous chain")

    with pytest.raises(AttributeError, match="client"):
        acme.ZOP_FinalizeCertificate()

    assert (tmp_path / "privkey.pem").read_bytes() == previous
    assert (tmp_path / "fullchain.pem").read_bytes() == b"previous chain"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["fullchain.pem", "privkey.pem"]



# --- what stands at privkey.pem is kept aside as the entry it is, never opened --------------

FINALIZE_WITHOUT_PHASE_ONE = """
    import sys
    import Sealforge

    acme = Sealforge.CLASS_ACME_SSL()
    acme.ZOP_SetOutputPath(sys.argv[1])
    try:
        acme.ZOP_FinalizeCertificate()
    except AttributeError as error:
        print(error.name)
"""


@pytest.mark.parametrize("make_previous", [os.mkfifo, lambda path: path.symlink_to("/dev/zero")],
                         ids=["FIFO", "symlink to /dev/zero"])
def test_failed_phase_two_brings_back_the_same_entry_without_opening_it(make_previous, tmp_path):
    # A capped child: opening the FIFO would block, reading /dev/zero would not end.
    make_previous(tmp_path / "privkey.pem")
    before = os.lstat(tmp_path / "privkey.pem")

    result = run_capped(FINALIZE_WITHOUT_PHASE_ONE, tmp_path, cwd=tmp_path)

    assert (result.returncode, result.stdout) == (0, "client\n"), result.stderr
    after = os.lstat(tmp_path / "privkey.pem")
    assert (after.st_ino, after.st_mode, after.st_nlink) == (before.st_ino, before.st_mode, before.st_nlink)
    assert os.listdir(tmp_path) == ["privkey.pem"]


def test_phase_two_replaces_a_symlinked_key_and_leaves_its_target(acme_authority, tmp_path):
    folder = tmp_path / "ssl"
    folder.mkdir()
    (tmp_path / "elsewhere.pem").write_bytes(b"a key kept elsewhere")
    (folder / "privkey.pem").symlink_to(tmp_path / "elsewhere.pem")
    client = Sealforge.CLASS_ACME_SSL()
    client.ZOP_SetOutputPath(str(folder))
    client.ZOP_SetDomain("entry.acme-test.example")
    client.ms_AcmeURL[Sealforge.ENUM_SSL_PROVIDER.SSL_LETS_ENCRYPT] = acme_authority.directory_url
    token, content = client.ZOP_InitiateChallenge()
    acme_authority.answers.publish(token, content)

    client.ZOP_FinalizeCertificate()

    status = os.lstat(folder / "privkey.pem")
    assert stat.S_ISREG(status.st_mode) and stat.S_IMODE(status.st_mode) == 0o600
    key = serialization.load_pem_private_key((folder / "privkey.pem").read_bytes(), password=None)
    leaf = x509.load_pem_x509_certificate((folder / "fullchain.pem").read_bytes())
    assert leaf.public_key().public_numbers() == key.public_key().public_numbers()
    assert (tmp_path / "elsewhere.pem").read_bytes() == b"a key kept elsewhere"
    assert sorted(os.listdir(folder)) == ["fullchain.pem", "privkey.pem"]
