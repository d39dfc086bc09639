"""The action registry: add_action with and without a handler, the decorator's tag and the
dir() scan of register_class_actions."""

import types
import typing

import pytest

import Pathmoor


def handler(sender, req, res):
    pass


def test_new_web_module_has_an_empty_action_list():
    web = Pathmoor.TWebModule()
    assert vars(web) == {"Actions": []}
    assert Pathmoor.TWebModule().Actions is not web.Actions


def test_add_action_with_a_handler_appends_and_returns_the_item(web):
    item = web.add_action("page", "/page", "post", handler)
    assert type(item) is Pathmoor.TWebActionItem
    assert web.Actions == [item] and web.Actions[-1] is item
    assert (item.Name, item.PathInfo, item.Method, item.OnAction) == ("page", "/page", "POST", handler)
    assert web.add_action(name="kw", path="/kw", func=handler).Method == "GET"


@pytest.mark.parametrize("falsy", [0, "", False])
def test_a_false_handler_is_still_registered(web, falsy):
    item = web.add_action("falsy", "/falsy", "GET", falsy)
    assert web.Actions == [item] and item.OnAction is falsy


def test_add_action_without_a_handler_returns_a_new_decorator(web):
    first = web.add_action("tag", "/tag", "put")
    second = web.add_action("tag", "/tag", "put", None)
    assert web.Actions == []
    assert first is not second
    assert (first.__name__, first.__qualname__, first.__module__) == (
        "decorator", "TWebModule.add_action.<locals>.decorator", "Pathmoor")
    assert first.__annotations__ == {"f": typing.Callable}
    assert first.__doc__ is None and first.__defaults__ is None


def test_decorator_tags_and_returns_the_same_function(web):
    def page(sender, req, res):
        pass

    assert web.add_action("page", "/page", "post")(page) is page
    assert page.__web_action__ == {"name": "page", "path": "/page", "method": "POST"}
    assert list(page.__web_action__) == ["name", "path", "method"]
    assert web.Actions == []


def test_stacked_decorators_keep_the_upper_tag(web):
    @web.add_action("upper", "/upper", "GET")
    @web.add_action("lower", "/lower", "POST")
    def page(sender, req, res):
        pass

    assert page.__web_action__ == {"name": "upper", "path": "/upper", "method": "GET"}


def test_decorator_upper_cases_at_each_application(web):
    calls = []

    class Word(str):
        def upper(self):
            calls.append(self)
            return str.upper(self)

    decorator = web.add_action("n", "/p", Word("get"))
    assert calls == []
    decorator(types.SimpleNamespace())
    decorator(types.SimpleNamespace())
    assert len(calls) == 2


def test_decorator_with_a_bad_method_fails_when_applied_and_tags_nothing(web):
    decorator = web.add_action("n", "/p", None)
    target = types.SimpleNamespace()
    with pytest.raises(AttributeError):
        decorator(target)
    assert not hasattr(target, "__web_action__")


def test_decorator_on_an_object_refusing_attributes_raises(web):
    with pytest.raises(AttributeError):
        web.add_action("n", "/p")(len)


def test_add_action_with_a_handler_and_a_bad_method_appends_nothing(web):
    with pytest.raises(AttributeError):
        web.add_action("n", "/p", None, handler)
    assert web.Actions == []


class Tagged:
    """Tagged methods defined out of sorted order, one untagged, one plain attribute."""

    def __init__(self, web):
        self.called = []
        tag = web.add_action

        @tag("plain", "/plain", "get")
        def plain(sender, req, res):
            pass

        self.b_plain_function = plain

    def untagged(self, sender, req, res):
        pass


def make_tagged_class(web):
    class Site(Tagged):
        @web.add_action("zulu", "/z", "get")
        def zulu(self, sender, req, res):
            self.called.append("zulu")

        @web.add_action("alpha", "/a", "post")
        def alpha(self, sender, req, res):
            self.called.append("alpha")

    return Site


def test_scan_appends_tagged_attributes_in_sorted_name_order(web):
    site = make_tagged_class(web)(web)
    assert web.register_class_actions(site) is None
    assert [(i.Name, i.PathInfo, i.Method) for i in web.Actions] == [
        ("alpha", "/a", "POST"), ("plain", "/plain", "GET"), ("zulu", "/z", "GET")]
    alpha, plain, zulu = (item.OnAction for item in web.Actions)
    assert alpha == site.alpha and alpha.__self__ is site
    assert plain is site.b_plain_function


def test_scanning_twice_appends_twice_and_tags_stay(web):
    site = make_tagged_class(web)(web)
    web.register_class_actions(site)
    web.register_class_actions(site)
    assert [i.Name for i in web.Actions] == ["alpha", "plain", "zulu"] * 2
    other = Pathmoor.TWebModule()
    other.register_class_actions(site)
    assert len(other.Actions) == 3


def test_scan_of_a_class_or_module_uses_the_plain_functions(web):
    Site = make_tagged_class(web)
    web.register_class_actions(Site)
    assert [i.OnAction for i in web.Actions] == [Site.__dict__["alpha"], Site.__dict__["zulu"]]


def test_an_object_without_tags_appends_nothing(web):
    assert web.register_class_actions(object()) is None
    assert web.Actions == []


def test_a_mapping_stored_by_hand_serves_as_a_tag(web):
    target = types.SimpleNamespace(page=types.SimpleNamespace(__web_action__={"method": "x", "path": "/p", "name": "n"}))
    web.register_class_actions(target)
    assert (web.Actions[0].Name, web.Actions[0].Method) == ("n", "X")


def test_a_raising_property_ends_the_scan_and_keeps_earlier_items(web):
    class Site:
        @web.add_action("early", "/early")
        def a_early(self, sender, req, res):
            pass

        @property
        def m_broken(self):
            raise LookupError("property failed")

        @web.add_action("late", "/late")
        def z_late(self, sender, req, res):
            pass

    with pytest.raises(LookupError, match="property failed"):
        web.register_class_actions(Site())
    assert [i.Name for i in web.Actions] == ["early"]


def test_only_attribute_error_counts_as_no_tag(web):
    class Refusing:
        def __getattr__(self, name):
            if name == "__web_action__":
                raise LookupError("tag lookup failed")
            raise AttributeError(name)

    class Site:
        a_missing = types.SimpleNamespace()
        b_refusing = Refusing()

    with pytest.raises(LookupError, match="tag lookup failed"):
        web.register_class_actions(Site())


def test_a_tag_without_a_key_raises_key_error(web):
    target = types.SimpleNamespace(page=types.SimpleNamespace(__web_action__={"name": "n", "path": "/p"}))
    with pytest.raises(KeyError, match="method"):
        web.register_class_actions(target)
    assert web.Actions == []


def test_actions_is_read_at_the_moment_of_use(web):
    replacement = []
    web.Actions = replacement
    web.add_action("n", "/p", "GET", handler)
    assert len(replacement) == 1
