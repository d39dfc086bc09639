"""CLASS_Sealforge: its own provider chooses between generating the self-signed pair and
running its ACME object's renewal check with the two-phase notice."""

import datetime
import os

import pytest

import Sealforge
from sealforge_certificates import certificate_pem, write_chain

Provider = Sealforge.ENUM_SSL_PROVIDER
NOTICE = "請遵循 ACME 雙階段挑戰規範進行驗證。\n"
NOT_FOUND = "憑證不存在，啟動全新申請。\n"
RENEWAL = "少於或等於 30 天，觸發更新流程...\n"
MARGIN = datetime.timedelta(minutes=2)
ACME_PROVIDERS = [Provider.SSL_LETS_ENCRYPT, Provider.SSL_ZEROSSL, Provider.SSL_BUYPASS, Provider.SSL_GOOGLE]
NOT_SELF_SIGN = ACME_PROVIDERS + [0, None, "SSL_SELF_SIGN"]


@pytest.fixture(autouse=True)
def in_tmp_path(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    return tmp_path


def test_a_new_facade_owns_a_generator_and_an_acme_client_of_their_own_defaults():
    facade = Sealforge.CLASS_Sealforge()
    assert list(vars(facade)) == ["me_Provider", "obj_Self", "obj_ACME"]
    assert facade.me_Provider is Provider.SSL_SELF_SIGN
    assert type(facade.obj_Self) is Sealforge.CLASS_SelfSignSSL
    assert type(facade.obj_ACME) is Sealforge.CLASS_ACME_SSL
    assert vars(facade.obj_Self) == vars(Sealforge.CLASS_SelfSignSSL())
    assert vars(facade.obj_ACME) == vars(Sealforge.CLASS_ACME_SSL())


def test_a_new_facade_generates_the_default_self_signed_pair(in_tmp_path, capsys):
    assert Sealforge.CLASS_Sealforge().ZOP_Generate() is None
    assert sorted(os.listdir(in_tmp_path / "ssl")) == ["fullchain.pem", "privkey.pem"]
    assert capsys.readouterr().out == "成功產生自簽憑證 -> " + os.path.join("./ssl", "fullchain.pem") + "\n"


def test_the_output_path_reaches_both_inner_objects_as_the_same_object():
    facade = Sealforge.CLASS_Sealforge()
    path = ["not even text"]
    assert facade.ZOP_SetOutputPath(path) is None
    assert facade.obj_Self.ms_OutputPath is path and facade.obj_ACME.ms_OutputPath is path


def test_the_name_goes_to_the_object_that_the_provider_selects_at_that_moment():
    facade = Sealforge.CLASS_Sealforge()
    assert facade.ZOP_SetDomainOrIP("self.example") is None
    assert (facade.obj_Self.ms_CommonName, facade.obj_ACME.ms_Domain) == ("self.example", "")
    assert facade.ZOP_SetProvider(Provider.SSL_LETS_ENCRYPT) is None
    facade.ZOP_SetDomainOrIP("acme.example")
    assert (facade.obj_Self.ms_CommonName, facade.obj_ACME.ms_Domain) == ("self.example", "acme.example")


@pytest.mark.parametrize("provider", NOT_SELF_SIGN, ids=repr)
def test_the_provider_stays_on_the_facade_and_anything_but_self_sign_selects_acme(provider, capsys):
    facade = Sealforge.CLASS_Sealforge()
    facade.ZOP_SetProvider(provider)
    assert facade.me_Provider is provider
    assert facade.obj_ACME.me_Provider is Provider.SSL_LETS_ENCRYPT
    facade.ZOP_SetDomainOrIP("chosen.example")
    assert (facade.obj_Self.ms_CommonName, facade.obj_ACME.ms_Domain) == ("127.0.0.1", "chosen.example")
    assert facade.ZOP_Generate() is None
    assert capsys.readouterr().out == NOT_FOUND + NOTICE
    assert not os.path.exists("ssl")


@pytest.mark.parametrize(
    "remaining, days, notice",
    [(31 * datetime.timedelta(days=1) + MARGIN, 31, False), (datetime.timedelta(days=30) + MARGIN, 30, True),
     (-datetime.timedelta(hours=1), -1, True)],
    ids=["31 days", "30 days", "expired"],
)
def test_an_acme_provider_prints_the_notice_only_when_the_check_says_due(in_tmp_path, capsys, remaining, days, notice):
    write_chain(in_tmp_path / "ssl", certificate_pem(remaining))
    facade = Sealforge.CLASS_Sealforge()
    facade.ZOP_SetProvider(Provider.SSL_ZEROSSL)
    facade.ZOP_SetDomainOrIP("renewal.example")
    assert facade.ZOP_Generate() is None
    expected = f"網域 renewal.example 憑證剩餘天數: {days} 天\n" + (RENEWAL + NOTICE if notice else "")
    assert capsys.readouterr().out == expected
    assert os.listdir(in_tmp_path / "ssl") == ["fullchain.pem"]


def test_the_acme_branch_works_without_the_acme_packages(monkeypatch, capsys):
    monkeypatch.setattr(Sealforge, "acme_client", None)
    for name in ("acme_messages", "acme_crypto_util", "jose"):
        monkeypatch.delattr(Sealforge, name)
    facade = Sealforge.CLASS_Sealforge()
    facade.ZOP_SetProvider(Provider.SSL_LETS_ENCRYPT)
    assert facade.ZOP_Generate() is None
    assert capsys.readouterr().out == NOT_FOUND + NOTICE


class Recorder:
    """An inner object with the same operations, recording calls and answering `answer`."""

    def __init__(self, answer="inner result"):
        self.calls = []
        self.answer = answer

    def __getattr__(self, name):
        def operation(*args, **kwargs):
            self.calls.append((name, args, kwargs))
            return self.answer

        return operation


@pytest.mark.parametrize("answer, notice", [("due", True), ([], False), (1, True), (0, False)])
def test_replaced_inner_objects_are_called_by_name_and_their_results_dropped(capsys, answer, notice):
    facade = Sealforge.CLASS_Sealforge()
    facade.obj_Self, facade.obj_ACME = Recorder(), Recorder(answer)
    path = object()

    assert facade.ZOP_SetOutputPath(path) is None
    assert facade.ZOP_SetDomainOrIP("self.example") is None
    assert facade.ZOP_Generate() is None
    facade.ZOP_SetProvider(Provider.SSL_GOOGLE)
    assert facade.ZOP_SetDomainOrIP("acme.example") is None
    assert facade.ZOP_Generate() is None

    assert facade.obj_Self.calls == [("ZOP_SetOutputPath", (path,), {}), ("ZOP_SetCommonName", ("self.example",), {}),
                                     ("ZOP_Generate", (), {})]
    assert facade.obj_ACME.calls == [("ZOP_SetOutputPath", (path,), {}), ("ZOP_SetDomain", ("acme.example",), {}),
                                     ("ZOP_CheckAndRenew", (), {})]
    assert capsys.readouterr().out == (NOTICE if notice else "")


def test_a_failing_first_output_path_setter_leaves_the_acme_path_alone():
    class Refusing:
        def ZOP_SetOutputPath(self, Pms_Path):
            raise PermissionError("refused")

    facade = Sealforge.CLASS_Sealforge()
    facade.obj_Self = Refusing()
    with pytest.raises(PermissionError):
        facade.ZOP_SetOutputPath("elsewhere")
    assert facade.obj_ACME.ms_OutputPath == "./ssl"


class EqualToEverything:
    def __eq__(self, other):
        return True

    __hash__ = object.__hash__


class RefusesComparison:
    def __eq__(self, other):
        raise ArithmeticError("no comparison")

    __hash__ = object.__hash__


def test_the_provider_test_is_the_providers_own_equality():
    facade = Sealforge.CLASS_Sealforge()
    facade.ZOP_SetProvider(EqualToEverything())
    facade.ZOP_SetDomainOrIP("self.example")
    assert facade.obj_Self.ms_CommonName == "self.example"

    facade.ZOP_SetProvider(RefusesComparison())
    for operation in (lambda: facade.ZOP_SetDomainOrIP("x"), facade.ZOP_Generate):
        with pytest.raises(ArithmeticError):
            operation()
    assert not os.path.exists("ssl")
