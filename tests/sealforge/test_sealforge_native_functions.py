"""The native function objects behind every method, seen through Sealforge's methods: they
must answer introspection, binding and calls as a Python function does."""

import asyncio
import gc
import inspect
import re
import sys
import types
import weakref
from datetime import timedelta

import pytest

import Sealforge
from sealforge_certificates import certificate_pem, write_chain

CO_OPTIMIZED, CO_NEWLOCALS = inspect.CO_OPTIMIZED, inspect.CO_NEWLOCALS
NOT_A_PLAIN_FUNCTION = (
    inspect.CO_VARARGS | inspect.CO_VARKEYWORDS | inspect.CO_GENERATOR
    | inspect.CO_COROUTINE | inspect.CO_ASYNC_GENERATOR | inspect.CO_ITERABLE_COROUTINE
)


class CLASS_SelfSignSSL:
    def ZOP_SetOutputPath(self, Pms_Path):
        self.ms_OutputPath = Pms_Path


@pytest.fixture
def setter():
    return Sealforge.CLASS_SelfSignSSL.ZOP_SetOutputPath


def test_the_code_object_describes_the_signature(setter):
    code = setter.__code__
    assert isinstance(code, types.CodeType)
    assert (code.co_argcount, code.co_posonlyargcount, code.co_kwonlyargcount) == (2, 0, 0)
    assert code.co_varnames[: code.co_argcount] == ("self", "Pms_Path")
    assert code.co_flags & (CO_OPTIMIZED | CO_NEWLOCALS) == CO_OPTIMIZED | CO_NEWLOCALS
    assert code.co_flags & NOT_A_PLAIN_FUNCTION == 0
    assert code.co_name == "ZOP_SetOutputPath"
    if sys.version_info >= (3, 11):
        assert code.co_qualname == "CLASS_SelfSignSSL.ZOP_SetOutputPath"
    assert not inspect.iscoroutinefunction(setter) and not asyncio.iscoroutinefunction(setter)


def test_nothing_that_would_send_inspect_another_way_is_present(setter):
    for name in ("__signature__", "__text_signature__", "__wrapped__", "_partialmethod"):
        assert not hasattr(setter, name), name


def test_globals_are_the_modules_dict_and_kwdefaults_none(setter):
    assert setter.__globals__ is vars(Sealforge)
    assert setter.__kwdefaults__ is None


def test_repr_reads_like_a_functions(setter):
    assert re.fullmatch(r"<function CLASS_SelfSignSSL\.ZOP_SetOutputPath at 0x[0-9a-fA-F]+>", repr(setter))


def test_the_attribute_dict_is_writable_and_replaceable(setter, monkeypatch):
    monkeypatch.setattr(setter, "__dict__", {})
    setter.tag = "kept"
    assert setter.__dict__ == {"tag": "kept"}
    setter.__dict__ = {"other": 1}
    assert setter.other == 1 and not hasattr(setter, "tag")
    del setter.other
    assert setter.__dict__ == {}


@pytest.mark.parametrize("attribute", ["__name__", "__qualname__"])
def test_names_take_only_text_like_a_functions(setter, monkeypatch, attribute):
    mirror = CLASS_SelfSignSSL.ZOP_SetOutputPath
    for function in (setter, mirror):
        monkeypatch.setattr(function, attribute, "renamed")
        assert getattr(function, attribute) == "renamed"
    with pytest.raises(TypeError) as native_refusal:
        setattr(setter, attribute, 1)
    with pytest.raises(TypeError) as mirror_refusal:
        setattr(mirror, attribute, 1)
    assert str(native_refusal.value) == str(mirror_refusal.value)


def test_it_binds_to_an_instance_as_a_method_and_to_the_class_as_itself(setter):
    instance = Sealforge.CLASS_SelfSignSSL()
    bound = instance.ZOP_SetOutputPath
    assert type(bound) is types.MethodType
    assert bound.__func__ is setter and bound.__self__ is instance
    assert Sealforge.CLASS_SelfSignSSL.__dict__["ZOP_SetOutputPath"] is setter
    assert str(inspect.signature(bound)) == "(Pms_Path)"
    setter(instance, "through the class")
    assert instance.ms_OutputPath == "through the class"
    assert weakref.ref(setter)() is setter


def test_assigned_defaults_bind_and_show_as_a_functions_do(setter, monkeypatch):
    mirror = CLASS_SelfSignSSL.ZOP_SetOutputPath
    for function in (setter, mirror):
        monkeypatch.setattr(function, "__defaults__", ("by default",))
    assert inspect.signature(setter) == inspect.signature(mirror)
    instance = Sealforge.CLASS_SelfSignSSL()
    instance.ZOP_SetOutputPath()
    assert instance.ms_OutputPath == "by default"

    def refusal(function, *arguments):
        with pytest.raises(TypeError) as raised:
            function(*arguments)
        return str(raised.value)

    assert refusal(setter, instance, "a", "b") == refusal(mirror, instance, "a", "b")
    assert refusal(setter) == refusal(mirror)


def test_the_collector_sees_what_a_function_holds(setter, monkeypatch):
    monkeypatch.setattr(setter, "__dict__", {})
    setter.itself = setter  # a cycle only the collector can see through
    held = gc.get_referents(setter)
    assert gc.is_tracked(setter)
    for reference in (vars(Sealforge), setter.__code__, setter.__dict__):
        assert any(item is reference for item in held)


def test_calls_and_refused_calls_leak_nothing(assert_no_leaks, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    monkeypatch.setattr(Sealforge, "print", lambda *args: None, raising=False)
    facade = Sealforge.CLASS_Sealforge()
    acme = facade.obj_ACME
    with_certificate = Sealforge.CLASS_ACME_SSL()
    with_certificate.ZOP_SetOutputPath(str(write_chain(tmp_path / "due", certificate_pem(timedelta(days=3))).parent))
    monkeypatch.delattr(Sealforge, "x509")
    refused = [
        (TypeError, lambda: acme.ZOP_SetDomain()),
        (TypeError, lambda: acme.ZOP_SetDomain("a", "b")),
        (TypeError, lambda: acme.ZOP_SetDomain("a", Pms_Domain="b")),
        (TypeError, lambda: acme.ZOP_SetDomain(Pms_Domai="a")),
        (TypeError, lambda: Sealforge.CLASS_ACME_SSL.ZOP_SetDomain()),
        (NameError, with_certificate.ZOP_CheckAndRenew),
    ]

    def calls():
        facade.ZOP_SetDomainOrIP("example.org")
        facade.ZOP_SetOutputPath(Pms_Path="./ssl")
        acme.ZOP_SetDomain(Pms_Domain="example.org")
        Sealforge.CLASS_ACME_SSL.ZOP_SetEmail(acme, "hostmaster@example.org")
        acme.ZOP_CheckAndRenew()
        Sealforge.CLASS_SelfSignSSL()
        for error, call in refused:
            with pytest.raises(error):
                call()

    # The interpreter's own caches settle only after some thousand calls and then move by a
    # few hundred blocks; one leaked reference per round would still exceed the allowance.
    assert_no_leaks(calls, rounds=2000, warmup=2000, allowance=1000)
