"""ENUM_SSL_PROVIDER behaves as the class statement of a plain Enum would make it."""

import enum

import pytest

import Sealforge

Provider = Sealforge.ENUM_SSL_PROVIDER


class ENUM_SSL_PROVIDER(enum.Enum):
    SSL_SELF_SIGN = 0
    SSL_LETS_ENCRYPT = 1
    SSL_ZEROSSL = 2
    SSL_BUYPASS = 3
    SSL_GOOGLE = 4


def test_it_is_a_plain_enum_with_the_module_and_qualname_of_a_class_statement():
    assert Provider.__bases__ == (enum.Enum,)
    assert type(Provider) is type(enum.Enum)
    assert not issubclass(Provider, int)
    assert Provider.__module__ == "Sealforge"
    assert Provider.__qualname__ == Provider.__name__ == "ENUM_SSL_PROVIDER"


# What the compiler adds to a class statement's namespace on newer interpreters.
COMPILER_ADDED = {"__firstlineno__", "__static_attributes__"}


def test_it_has_what_the_equivalent_class_statement_gives_and_nothing_more():
    stated = [name for name in vars(ENUM_SSL_PROVIDER) if name not in COMPILER_ADDED]
    assert list(vars(Provider)) == stated
    assert Provider.__doc__ == ENUM_SSL_PROVIDER.__doc__


def test_members_iterate_in_definition_order_with_their_values():
    assert [(m.name, m.value) for m in Provider] == [(m.name, m.value) for m in ENUM_SSL_PROVIDER]


@pytest.mark.parametrize("value", range(5))
def test_a_member_equals_only_itself_and_is_found_by_its_value(value):
    member = list(Provider)[value]
    assert Provider(value) is member
    assert member != value
    assert {member: "key"}[Provider(value)] == "key"
    assert [m for m in Provider if m == member] == [member]


def test_a_value_without_a_member_raises_the_enumerations_value_error():
    with pytest.raises(ValueError, match="5 is not a valid ENUM_SSL_PROVIDER"):
        Provider(5)
