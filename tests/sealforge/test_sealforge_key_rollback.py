import pytest

import Sealforge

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

