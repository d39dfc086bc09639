"""The walk over Actions gives the answers of ordinary attribute look-up and ==, whatever
the items' types and however they change. Each case serves one request first, so that
what the dispatch has learnt about the items' type is in place, then changes the items,
the registry or the class, and checks the next answers twice: once learning anew, once
from what was learnt."""

import types

import pytest
from fastapi.testclient import TestClient

import Pathmoor
from pathmoor_apps import routed_app


def answer_with(text):
    def handler(sender, req, res):
        res.Content = text

    return handler


class Raises:
    """The error that ordinary look-up gives, read from the interpreter at check time."""

    def __init__(self, read):
        self.read = read

    def expected(self, web):
        with pytest.raises(Exception) as raised:
            self.read(web)
        return type(raised.value), str(raised.value)


class PathProperty(Pathmoor.TWebActionItem):
    """The given path stays in the instance's dict; the property answers another."""

    @property
    def PathInfo(self):
        return "/from-property"

    @PathInfo.setter
    def PathInfo(self, value):
        self.__dict__["PathInfo"] = value


class Redirecting(Pathmoor.TWebActionItem):
    def __getattribute__(self, name):
        return "/redirected" if name == "PathInfo" else super().__getattribute__(name)


class Defaulting(Pathmoor.TWebActionItem):
    def __getattr__(self, name):
        if name == "PathInfo":
            return "/defaulted"
        raise AttributeError(name)


class NeverEqual(str):
    def __eq__(self, other):
        return False

    __hash__ = str.__hash__


def subclass_with_property(web, client, monkeypatch):
    web.Actions.append(PathProperty("property", "/in-dict", "GET", answer_with("property")))


def class_property_method(web, client, monkeypatch):
    monkeypatch.setattr(Pathmoor.TWebActionItem, "Method", property(lambda self: "PUT"), raising=False)


def class_property_method_removed_again(web, client, monkeypatch):
    class_property_method(web, client, monkeypatch)
    assert client.put("/page").text == "page"
    monkeypatch.undo()


def getattribute_item(web, client, monkeypatch):
    web.Actions.append(Redirecting("redirected", "/in-dict", "GET", answer_with("redirected")))


def getattr_item(web, client, monkeypatch):
    item = Defaulting("defaulted", "/given", "GET", answer_with("defaulted"))
    del item.PathInfo
    web.Actions.append(item)


def plain_object(web, client, monkeypatch):
    web.Actions.append(object())


def object_of_another_plain_type(web, client, monkeypatch):
    web.Actions.append(types.SimpleNamespace(PathInfo="/namespace", Method="GET", OnAction=answer_with("namespace")))


def path_deleted(web, client, monkeypatch):
    del web.Actions[1].PathInfo


def str_subclass_path(web, client, monkeypatch):
    web.Actions[0].PathInfo = NeverEqual("/page")


def attributes_rebound(web, client, monkeypatch):
    web.Actions[0].PathInfo = "/renamed"
    web.Actions[1].Method = "PUT"


def instance_dict_replaced(web, client, monkeypatch):
    web.Actions[0].__dict__ = {"PathInfo": "/swapped", "Method": "GET", "OnAction": answer_with("swapped")}


@pytest.fixture
def served(web):
    """A client for two actions, with one request served already."""
    web.add_action("page", "/page", "GET", answer_with("page"))
    web.add_action("form", "/form", "POST", answer_with("form"))
    with TestClient(routed_app(web, "application route")) as client:
        assert client.get("/page").text == "page"
        yield client


@pytest.mark.parametrize(
    "change, checks",
    [
        (subclass_with_property, [("GET", "/from-property", "property"), ("GET", "/in-dict", 404)]),
        (class_property_method, [("GET", "/page", 405), ("PUT", "/page", "page"), ("PUT", "/form", "form")]),
        (class_property_method_removed_again, [("GET", "/page", "page"), ("PUT", "/page", 405)]),
        (getattribute_item, [("GET", "/redirected", "redirected"), ("GET", "/in-dict", 404)]),
        (getattr_item, [("GET", "/defaulted", "defaulted"), ("GET", "/given", 404)]),
        (plain_object, [("GET", "/page", "page"), ("GET", "/nowhere", Raises(lambda web: web.Actions[-1].PathInfo))]),
        (object_of_another_plain_type, [("GET", "/namespace", "namespace"), ("POST", "/namespace", 405)]),
        (path_deleted, [("GET", "/page", "page"), ("POST", "/form", Raises(lambda web: web.Actions[1].PathInfo))]),
        (str_subclass_path, [("GET", "/page", 404), ("POST", "/form", "form")]),
        (attributes_rebound, [("GET", "/renamed", "page"), ("GET", "/page", 404), ("POST", "/form", 405),
                              ("PUT", "/form", "form")]),
        (instance_dict_replaced, [("GET", "/swapped", "swapped"), ("GET", "/page", 404)]),
    ],
    ids=lambda value: value.__name__ if callable(value) else None,
)
def test_walk_answers_as_ordinary_look_up(served, web, monkeypatch, change, checks):
    change(web, served, monkeypatch)
    for method, path, expected in checks * 2:
        if isinstance(expected, Raises):
            error_type, message = expected.expected(web)
            with pytest.raises(error_type) as raised:
                served.request(method, path)
            assert str(raised.value) == message
        elif isinstance(expected, int):
            assert served.request(method, path).status_code == expected, (method, path)
        else:
            response = served.request(method, path)
            assert (response.status_code, response.text) == (200, expected), (method, path)


class Dropping(str):
    """Equal to anything; comparing takes its item out of the list and itself out of the
    item, so that nothing but the walk holds the item any longer."""

    def __eq__(self, other):
        del self.web.Actions.pop(0).PathInfo
        return True

    __hash__ = str.__hash__


class Appending(str):
    """Never equal; the first comparison appends an action for /late."""

    appended = False

    def __eq__(self, other):
        if not self.appended:
            self.appended = True
            self.web.add_action("late", "/late", "GET", answer_with("late"))
        return False

    __hash__ = str.__hash__


@pytest.mark.parametrize(
    "comparing, path, answer, paths_after",
    [
        (Dropping, "/anything", "page", ["/form"]),
        (Appending, "/late", "late", ["/page", "/form", "/late"]),
    ],
)
def test_walk_sees_the_list_change_under_it_as_a_for_statement_does(served, web, comparing, path, answer, paths_after):
    text = comparing("/page")
    text.web = web
    web.Actions[0].PathInfo = text
    assert served.get(path).text == answer
    assert [str(item.PathInfo) for item in web.Actions] == paths_after
