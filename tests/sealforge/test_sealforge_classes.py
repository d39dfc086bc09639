"""The three classes and their methods look and bind as the class statements below would
make them, TypeErrors included."""

import inspect

import pytest

import Sealforge


# Pure-Python equivalents: same names, same parameters, so same qualnames and messages.
class CLASS_SelfSignSSL:
    def __init__(self): pass
    def ZOP_SetOutputPath(self, Pms_Path): pass
    def ZOP_SetCommonName(self, Pms_Name): pass
    def ZOP_Generate(self): pass


class CLASS_ACME_SSL:
    def __init__(self): pass
    def ZOP_SetProvider(self, Pme_Provider): pass
    def ZOP_SetDomain(self, Pms_Domain): pass
    def ZOP_SetOutputPath(self, Pms_Path): pass
    def ZOP_SetEmail(self, Pms_Email): pass
    def _ZOP_GenerateKey(self): pass
    def ZOP_InitiateChallenge(self): pass
    def ZOP_FinalizeCertificate(self): pass
    def ZOP_CheckAndRenew(self): pass


class CLASS_Sealforge:
    def __init__(self): pass
    def ZOP_SetProvider(self, Pme_Provider): pass
    def ZOP_SetDomainOrIP(self, Pms_Name): pass
    def ZOP_SetOutputPath(self, Pms_Path): pass
    def ZOP_Generate(self): pass


EQUIVALENTS = [CLASS_SelfSignSSL, CLASS_ACME_SSL, CLASS_Sealforge]
COMPILER_ADDED = {"__firstlineno__", "__static_attributes__"}
METHODS = [
    (mirror.__name__, name)
    for mirror in EQUIVALENTS
    for name, value in vars(mirror).items()
    if inspect.isfunction(value)
]


def native_and_mirror(class_name, method_name):
    return getattr(getattr(Sealforge, class_name), method_name), getattr(globals()[class_name], method_name)


@pytest.mark.parametrize("mirror", EQUIVALENTS, ids=lambda c: c.__name__)
def test_each_class_is_a_plain_type_with_its_methods_in_order(mirror):
    cls = getattr(Sealforge, mirror.__name__)
    assert type(cls) is type
    assert cls.__bases__ == (object,)
    assert (cls.__module__, cls.__qualname__, cls.__doc__) == ("Sealforge", mirror.__name__, None)
    assert list(vars(cls)) == [name for name in vars(mirror) if name not in COMPILER_ADDED]


@pytest.mark.parametrize("mirror", EQUIVALENTS, ids=lambda c: c.__name__)
def test_instances_take_any_attribute_and_subclasses_override_methods(mirror):
    class Derived(getattr(Sealforge, mirror.__name__)):
        def ZOP_SetOutputPath(self, Pms_Path):
            self.seen = Pms_Path

    instance = Derived()
    instance.anything = 1
    instance.ZOP_SetOutputPath("elsewhere")
    assert vars(instance)["anything"] == 1 and instance.seen == "elsewhere"


@pytest.mark.parametrize("class_name, method_name", METHODS)
def test_methods_show_the_metadata_of_the_equivalent_function(class_name, method_name):
    native, mirror = native_and_mirror(class_name, method_name)
    assert inspect.signature(native) == inspect.signature(mirror)
    assert all(p.kind is p.POSITIONAL_OR_KEYWORD for p in inspect.signature(native).parameters.values())
    assert native.__name__ == method_name
    assert native.__qualname__ == mirror.__qualname__ == f"{class_name}.{method_name}"
    assert native.__module__ == "Sealforge"
    assert (native.__doc__, native.__defaults__, native.__kwdefaults__, native.__annotations__) == (None, None, None, {})


@pytest.mark.parametrize("class_name", ["CLASS_SelfSignSSL", "CLASS_ACME_SSL", "CLASS_Sealforge"])
def test_every_parameter_can_be_passed_by_keyword(class_name):
    instance = getattr(Sealforge, class_name)()
    assert instance.ZOP_SetOutputPath(Pms_Path="by-keyword") is None
    holder = instance.obj_Self if class_name == "CLASS_Sealforge" else instance
    assert holder.ms_OutputPath == "by-keyword"


# (method, positional, keywords) of calls that the interpreter refuses.
REFUSED_CALLS = [
    ("ZOP_SetOutputPath", (), {}),
    ("ZOP_SetOutputPath", ("a", "b"), {}),
    ("ZOP_SetOutputPath", ("a",), {"Pms_Path": "b"}),
    ("ZOP_SetOutputPath", ("a", "b"), {"Pms_Path": "c"}),
    ("ZOP_SetOutputPath", (), {"Pms_Pat": "a"}),
    ("ZOP_SetOutputPath", (), {"Pms_Path": "a", "extra": "b"}),
    ("ZOP_SetOutputPath", (), {1: "a"}),
    ("ZOP_Generate", ("a",), {}),
    ("ZOP_Generate", ("a", "b"), {}),
    ("ZOP_Generate", (), {"self": "a"}),
    ("__init__", ("a",), {}),
]


def refusal(call):
    with pytest.raises(TypeError) as raised:
        call()
    return str(raised.value)


@pytest.mark.parametrize("method, positional, keywords", REFUSED_CALLS)
def test_a_refused_bound_call_raises_the_interpreters_type_error(method, positional, keywords):
    native = getattr(Sealforge.CLASS_SelfSignSSL(), method)
    mirror = getattr(CLASS_SelfSignSSL(), method)
    assert refusal(lambda: native(*positional, **keywords)) == refusal(lambda: mirror(*positional, **keywords))


@pytest.mark.parametrize("positional, keywords", [((), {}), ((), {"Pms_Path": "a"}), (("a", "b", "c"), {})])
def test_a_refused_call_through_the_class_names_self_as_well(positional, keywords):
    native, mirror = native_and_mirror("CLASS_SelfSignSSL", "ZOP_SetOutputPath")
    assert refusal(lambda: native(*positional, **keywords)) == refusal(lambda: mirror(*positional, **keywords))


def test_a_refused_constructor_call_raises_like_a_class_statements():
    assert refusal(lambda: Sealforge.CLASS_Sealforge("a")) == refusal(lambda: CLASS_Sealforge("a"))
    assert refusal(lambda: Sealforge.CLASS_ACME_SSL(x=1)) == refusal(lambda: CLASS_ACME_SSL(x=1))
