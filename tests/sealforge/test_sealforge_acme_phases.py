"""The two ACME phases of CLASS_ACME_SSL: against a real local authority (Pebble, with real
HTTP-01 validation) where the authority's answer matters, and without one where the phases
must fail before they reach the network."""

import base64
import os
import types

import pytest
import requests
from cryptography import x509
from cryptography.hazmat.primitives import serialization

import Sealforge

acme_client = pytest.importorskip("acme.client", reason="the ACME phases need the acme package")
acme_messages = pytest.importorskip("acme.messages", reason="the ACME phases need the acme package")

from pebble import free_ports

LETS_ENCRYPT = Sealforge.ENUM_SSL_PROVIDER.SSL_LETS_ENCRYPT
SUCCESS = "ACME 憑證申請成功 -> "


def configured(directory_url, domain, output_path=None):
    acme = Sealforge.CLASS_ACME_SSL()
    acme.ZOP_SetDomain(domain)
    acme.ZOP_SetEmail("hostmaster@acme-test.example")
    if output_path is not None:
        acme.ZOP_SetOutputPath(str(output_path))
    acme.ms_AcmeURL[LETS_ENCRYPT] = directory_url
    return acme


def has_phase1_state(acme):
    return any(hasattr(acme, name) for name in ("client", "order", "http_chall"))


def b64url(raw):
    return base64.urlsafe_b64encode(raw).rstrip(b"=").decode("ascii")


# --- against the local authority -------------------------------------------------------


def test_full_road_issues_a_chain_for_the_domain_and_the_written_key(
    acme_authority, tmp_path, monkeypatch, capsys
):
    monkeypatch.chdir(tmp_path)  # the default "./ssl" resolves here
    acme = configured(acme_authority.directory_url, "acme-test.example")

    result = acme.ZOP_InitiateChallenge()

    token, content = result
    assert result == (acme.Challenge_Token, acme.Challenge_Content)
    assert isinstance(token, str)
    assert content.startswith(token + ".")
    assert acme.http_chall.chall.encode("token") == token
    assert acme.client.net.account.body.emails == ("hostmaster@acme-test.example",)
    assert [(i.typ, i.value) for i in acme.order.body.identifiers] == [
        (acme_messages.IDENTIFIER_FQDN, "acme-test.example")
    ]
    assert os.listdir(tmp_path / "ssl") == []
    state = (acme.client, acme.order, acme.http_chall, token, content)

    acme_authority.answers.publish(token, content)
    assert acme.ZOP_FinalizeCertificate() is None

    assert acme_authority.answers.was_fetched(token)
    assert capsys.readouterr().out.splitlines()[-1] == SUCCESS + os.path.join("./ssl", "fullchain.pem")
    key_pem = (tmp_path / "ssl" / "privkey.pem").read_bytes()
    chain = (tmp_path / "ssl" / "fullchain.pem").read_bytes()
    assert key_pem.startswith(b"-----BEGIN RSA PRIVATE KEY-----")
    assert chain.replace(b"\r\n", b"\n").replace(b"\n", os.linesep.encode()) == chain
    leaf = x509.load_pem_x509_certificate(chain)
    key = serialization.load_pem_private_key(key_pem, password=None)
    assert leaf.public_key().public_numbers() == key.public_key().public_numbers()
    names = leaf.extensions.get_extension_for_class(x509.SubjectAlternativeName).value
    assert names.get_values_for_type(x509.DNSName) == ["acme-test.example"]
    assert (acme.client, acme.order, acme.http_chall, acme.Challenge_Token, acme.Challenge_Content) == state

    assert acme.ZOP_CheckAndRenew() is False


def test_second_phase1_registers_a_new_account_and_phase2_uses_its_challenge(
    acme_authority, tmp_path
):
    acme = configured(acme_authority.directory_url, "again.acme-test.example", tmp_path)
    first_token, _ = acme.ZOP_InitiateChallenge()
    first = (acme.client, acme.order, acme.http_chall)
    first_key = acme.client.net.key.thumbprint()
    first_account = acme.client.net.account.uri

    token, content = acme.ZOP_InitiateChallenge()

    assert all(now is not before for now, before in zip((acme.client, acme.order, acme.http_chall), first))
    assert acme.client.net.key.thumbprint() != first_key
    assert acme.client.net.account.uri != first_account
    assert token != first_token
    assert (acme.Challenge_Token, acme.Challenge_Content) == (token, content)

    # Only the second challenge is answered: finalising the first order would fail.
    acme_authority.answers.publish(token, content)
    acme.ZOP_FinalizeCertificate()
    assert not acme_authority.answers.was_fetched(first_token)
    assert (tmp_path / "fullchain.pem").exists()


def test_domain_changed_between_phases_is_refused_at_finalisation(acme_authority, tmp_path):
    acme = configured(acme_authority.directory_url, "old.acme-test.example", tmp_path)
    token, content = acme.ZOP_InitiateChallenge()
    acme_authority.answers.publish(token, content)
    order = acme.order
    acme.ZOP_SetDomain("new.acme-test.example")

    # The authority's problem document, as the ACME package raises it.
    with pytest.raises(acme_messages.Error):
        acme.ZOP_FinalizeCertificate()

    assert acme_authority.answers.was_fetched(token)  # validation passed; the request did not
    assert not (tmp_path / "fullchain.pem").exists()
    assert acme.order is order


# --- failures before the network ---------------------------------------------------------


@pytest.mark.parametrize(
    "provider, drop_entry",
    [
        pytest.param(Sealforge.ENUM_SSL_PROVIDER.SSL_SELF_SIGN, False, id="self-sign"),
        pytest.param(LETS_ENCRYPT, True, id="entry-removed"),
    ],
)
def test_provider_without_directory_raises_keyerror_after_creating_the_directory(
    provider, drop_entry, tmp_path, network_calls
):
    out = tmp_path / "a" / "b"
    acme = configured("https://127.0.0.1:9/dir", "acme-test.example", out)
    acme.ZOP_SetProvider(provider)
    if drop_entry:
        del acme.ms_AcmeURL[provider]

    with pytest.raises(KeyError) as excinfo:
        acme.ZOP_InitiateChallenge()

    assert excinfo.value.args == (provider,)
    assert os.listdir(out) == []
    assert network_calls == []
    assert not has_phase1_state(acme)


def test_unreachable_directory_passes_the_connection_error(tmp_path, monkeypatch):
    for name in ("NO_PROXY", "no_proxy"):
        monkeypatch.setenv(name, "127.0.0.1")
    (closed_port,) = free_ports(1)
    acme = configured(f"https://127.0.0.1:{closed_port}/dir", "acme-test.example", tmp_path)

    with pytest.raises(requests.exceptions.ConnectionError) as excinfo:
        acme.ZOP_InitiateChallenge()

    assert type(excinfo.value) is requests.exceptions.ConnectionError
    assert not has_phase1_state(acme)


def test_phase1_without_acme_support_refuses_before_anything(tmp_path, monkeypatch, network_calls):
    monkeypatch.setattr(Sealforge, "acme_client", None)
    out = tmp_path / "never-made"
    acme = configured("https://127.0.0.1:9/dir", "acme-test.example", out)

    with pytest.raises(ImportError) as excinfo:
        acme.ZOP_InitiateChallenge()

    assert excinfo.value.args == ("請先安裝 acme 與 josepy 套件。",)
    assert not out.exists()
    assert not has_phase1_state(acme)
    assert (acme.Challenge_Token, acme.Challenge_Content) == ("", "")


def test_phase2_without_phase1_fails_on_client_and_sends_nothing(tmp_path, network_calls):
    (tmp_path / "fullchain.pem").write_bytes(b"previous chain\n")
    acme = configured("https://127.0.0.1:9/dir", "acme-test.example", tmp_path)

    with pytest.raises(AttributeError, match="'client'"):
        acme.ZOP_FinalizeCertificate()

    assert network_calls == []
    assert (tmp_path / "fullchain.pem").read_bytes() == b"previous chain\n"
    # The new key was written first, and taken away again with the failure.
    assert not (tmp_path / "privkey.pem").exists()


def test_phase2_without_crypto_util_fails_with_nameerror(tmp_path, monkeypatch, network_calls):
    monkeypatch.delattr(Sealforge, "acme_crypto_util")
    acme = configured("https://127.0.0.1:9/dir", "acme-test.example", tmp_path)

    with pytest.raises(NameError) as excinfo:
        acme.ZOP_FinalizeCertificate()

    assert str(excinfo.value) == "name 'acme_crypto_util' is not defined"
    assert network_calls == []


# --- the challenge walk, on orders a stand-in client hands out ----------------------------


def challenge(kind, serial):
    raw = bytes([serial]) * 32
    return acme_messages.ChallengeBody.from_json(
        {"type": kind, "token": b64url(raw), "url": f"https://127.0.0.1:9/chal/{serial}", "status": "pending"}
    )


class StandInClientV2:
    """Answers phase 1 like an authority would, with the authorizations a test lays out."""

    layout = []

    def __init__(self, directory, net):
        self.directory, self.net = directory, net
        self.registrations = []

    @classmethod
    def get_directory(cls, url, net):
        return {"url": url}

    def new_account(self, registration):
        self.registrations.append(registration)

    def new_order(self, csr_pem):
        csr = x509.load_pem_x509_csr(csr_pem)
        names = csr.extensions.get_extension_for_class(x509.SubjectAlternativeName).value
        identifier = acme_messages.Identifier(
            typ=acme_messages.IDENTIFIER_FQDN, value=names.get_values_for_type(x509.DNSName)[0]
        )
        serial = iter(range(1, 100))
        authorizations = [
            acme_messages.AuthorizationResource(
                body=acme_messages.Authorization(
                    identifier=identifier,
                    challenges=[challenge(kind, next(serial)) for kind in kinds],
                    status=acme_messages.STATUS_PENDING,
                ),
                uri=f"https://127.0.0.1:9/authz/{i}",
            )
            for i, kinds in enumerate(self.layout)
        ]
        return acme_messages.OrderResource(
            body=acme_messages.Order(identifiers=[identifier], authorizations=[a.uri for a in authorizations]),
            authorizations=authorizations,
            csr_pem=csr_pem,
        )


@pytest.fixture
def stand_in_authority(monkeypatch):
    package = types.SimpleNamespace(ClientNetwork=acme_client.ClientNetwork, ClientV2=StandInClientV2)
    monkeypatch.setattr(Sealforge, "acme_client", package)
    return StandInClientV2


@pytest.mark.parametrize(
    "layout, chosen",
    [
        pytest.param([["dns-01", "http-01"]], (0, 1), id="http-01-after-dns-01"),
        pytest.param([["tls-alpn-01", "dns-01", "http-01"]], (0, 2), id="after-unrecognised-type"),
        pytest.param([["http-01"], ["http-01"]], (0, 0), id="first-authorization-wins"),
        pytest.param([["dns-01"], ["dns-01", "http-01"]], (1, 1), id="later-authorization"),
    ],
)
def test_walk_takes_the_first_http01_challenge(layout, chosen, stand_in_authority, tmp_path, monkeypatch):
    monkeypatch.setattr(stand_in_authority, "layout", layout)
    acme = configured("https://127.0.0.1:9/dir", "walk.acme-test.example", tmp_path)

    token, content = acme.ZOP_InitiateChallenge()

    authz, entry = chosen
    challb = acme.order.authorizations[authz].body.challenges[entry]
    assert acme.http_chall is challb
    assert token == b64url(challb.chall.token) == acme.Challenge_Token
    assert content == challb.chall.key_authorization(acme.client.net.key) == acme.Challenge_Content
    (registration,) = acme.client.registrations
    assert registration.emails == ("hostmaster@acme-test.example",)
    assert registration.terms_of_service_agreed is True


@pytest.mark.parametrize(
    "layout",
    [pytest.param([], id="no-authorization"), pytest.param([["dns-01", "tls-alpn-01"]], id="no-http-01")],
)
def test_order_without_http01_raises_runtimeerror(layout, stand_in_authority, tmp_path, monkeypatch):
    monkeypatch.setattr(stand_in_authority, "layout", layout)
    acme = configured("https://127.0.0.1:9/dir", "walk.acme-test.example", tmp_path)

    with pytest.raises(RuntimeError) as excinfo:
        acme.ZOP_InitiateChallenge()

    assert excinfo.value.args == ("找不到 HTTP-01 挑戰項目",)
    assert isinstance(acme.client, StandInClientV2)
    assert isinstance(acme.order, acme_messages.OrderResource)
    assert not hasattr(acme, "http_chall")
    assert (acme.Challenge_Token, acme.Challenge_Content) == ("", "")
