"""Every method introspects as an ordinary function: names, parameters, defaults,
annotations (the objects), docstrings, and _dispatch as a coroutine function also when
bound, which is what lets FastAPI take it as an endpoint."""

import asyncio
import inspect
import textwrap
import types
import typing

import pytest
from fastapi import Request

import Pathmoor

REGISTER_DOC = " 💡 神奇魔法：自動掃描類別實例裡所有打了標籤的 Method，並註冊進來 "

METHODS = [
    ("TWebRequest", "__init__", ["self", "request", "content"], ("",), {"request": Request, "content": str}),
    ("TWebResponse", "__init__", ["self"], None, {}),
    ("TWebActionItem", "__init__", ["self", "name", "path_info", "method", "on_action"], None,
     {"name": str, "path_info": str, "method": str, "on_action": typing.Callable}),
    ("TWebModule", "__init__", ["self"], None, {}),
    ("TWebModule", "add_action", ["self", "name", "path", "method", "func"], ("GET", None),
     {"name": str, "path": str, "method": str, "func": typing.Callable}),
    ("TWebModule", "register_class_actions", ["self", "class_instance"], None, {}),
    ("TWebModule", "_dispatch", ["self", "request"], None, {"request": Request}),
]


@pytest.mark.parametrize("cls, name, parameters, defaults, annotations", METHODS)
def test_method_metadata(cls, name, parameters, defaults, annotations):
    method = getattr(Pathmoor, cls).__dict__[name]
    assert (method.__name__, method.__qualname__, method.__module__) == (name, f"{cls}.{name}", "Pathmoor")
    signature = inspect.signature(method)
    assert list(signature.parameters) == parameters
    assert all(p.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD for p in signature.parameters.values())
    assert signature.return_annotation is inspect.Signature.empty
    assert method.__defaults__ == defaults
    assert method.__annotations__ == annotations
    for key, value in annotations.items():
        assert method.__annotations__[key] is value
    assert method.__globals__ is vars(Pathmoor)
    assert not hasattr(method, "__text_signature__")


def test_methods_are_in_class_statement_order():
    order = {cls: [n for n in vars(getattr(Pathmoor, cls)) if n == "__init__" or not n.startswith("__")]
             for cls in ("TWebRequest", "TWebModule")}
    assert order == {"TWebRequest": ["__init__"],
                     "TWebModule": ["__init__", "add_action", "register_class_actions", "_dispatch"]}


def test_docstrings():
    module = Pathmoor.TWebModule
    assert module.register_class_actions.__doc__ == REGISTER_DOC
    for method in (module.__init__, module._dispatch, Pathmoor.TWebRequest.__init__):
        assert method.__doc__ is None
    usage = module.add_action.__doc__
    for topic in ("from Pathmoor import TWebModule", "web_module = TWebModule()", "(sender, req, res)",
                  "res.Content", 'res.ContentType = "application/json"', "@web_module.add_action(",
                  "不必修改", "並存"):
        assert topic in usage, topic


def test_the_usage_example_runs_as_written():
    usage = Pathmoor.TWebModule.add_action.__doc__
    example = textwrap.dedent("\n".join(line for line in usage.splitlines() if not line or line.startswith("    ")))
    namespace = {}
    exec(compile(example, "add_action usage", "exec"), namespace)
    actions = namespace["web_module"].Actions
    assert [(item.Name, item.PathInfo, item.Method) for item in actions] == [
        ("hello", "/hello", "GET"), ("status", "/status", "GET"), ("save", "/save", "POST")]


def test_dispatch_is_a_coroutine_function_unbound_and_bound(web):
    bound = web._dispatch
    assert type(bound) is types.MethodType and bound.__self__ is web
    for function in (Pathmoor.TWebModule._dispatch, bound):
        assert inspect.iscoroutinefunction(function)
        assert asyncio.iscoroutinefunction(function)
        assert inspect.isroutine(function)
        assert not inspect.isgeneratorfunction(function) and not inspect.isasyncgenfunction(function)
    assert list(inspect.signature(bound).parameters) == ["request"]
    code = Pathmoor.TWebModule._dispatch.__code__
    assert (code.co_argcount, code.co_varnames) == (2, ("self", "request"))
    for other in ("add_action", "register_class_actions", "__init__"):
        assert not inspect.iscoroutinefunction(getattr(Pathmoor.TWebModule, other))


def test_calling_dispatch_returns_a_coroutine_and_runs_nothing(web):
    class Untouchable:
        def __getattr__(self, name):
            raise AssertionError(f"{name} read before the first send")

    coroutine = web._dispatch(Untouchable())
    assert asyncio.iscoroutine(coroutine) and inspect.isawaitable(coroutine)
    assert (coroutine.__name__, coroutine.__qualname__) == ("_dispatch", "TWebModule._dispatch")
    coroutine.close()


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda web: web.add_action("n"), "TWebModule.add_action() missing 1 required positional argument: 'path'"),
        (lambda web: web.add_action("n", "/p", name="x"), "got multiple values for argument 'name'"),
        (lambda web: web.register_class_actions(), "missing 1 required positional argument: 'class_instance'"),
        (lambda web: web._dispatch(), "missing 1 required positional argument: 'request'"),
        (lambda web: web._dispatch(1, 2), "takes 2 positional arguments but 3 were given"),
    ],
)
def test_argument_errors_are_worded_as_for_functions(web, call, message):
    with pytest.raises(TypeError, match=message.replace("(", r"\(").replace(")", r"\)")):
        call(web)
