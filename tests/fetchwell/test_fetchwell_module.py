"""What an importer sees: the module's attributes, the class and the signature of every
operation, as ordinary Python functions would show them."""

import inspect
import json
import subprocess
import sys
import textwrap
import typing
from typing import Any, Dict, Optional

import pytest
import requests

import Fetchwell

OPERATIONS = [
    # name, parameters after self, defaults, annotations
    ("__init__", ["timeout"], (30,), {"timeout": int}),
    ("ZOP_SetBaseURL", ["Pms_BaseURL"], None, {"Pms_BaseURL": str}),
    ("_Internal_HandleResponse", ["resp"], None, {"resp": requests.Response}),
    ("ZOP_GET", ["Pms_API", "PmD_Params"], (None,),
     {"Pms_API": str, "PmD_Params": Optional[Dict], "return": str}),
    ("ZOP_POST_JSON", ["Pms_API", "PmD_Data", "PmD_Headers"], (None,),
     {"Pms_API": str, "PmD_Data": Dict[str, Any], "PmD_Headers": Optional[Dict[str, str]], "return": str}),
    ("ZOP_POST_FORM", ["Pms_API", "PmD_Fields", "PmD_Headers"], (None,),
     {"Pms_API": str, "PmD_Fields": Dict[str, Any], "PmD_Headers": Optional[Dict[str, str]], "return": str}),
    ("ZOP_POST_BLOB", ["Pms_API", "Pms_FieldName", "Pmb_Data", "Pms_FileName", "PmD_ExtraFields"],
     ("upload.bin", None),
     {"Pms_API": str, "Pms_FieldName": str, "Pmb_Data": bytes, "Pms_FileName": str,
      "PmD_ExtraFields": Optional[Dict[str, Any]], "return": str}),
    ("ZOP_GET_BLOB", ["Pms_API", "PmD_Params"], (None,),
     {"Pms_API": str, "PmD_Params": Optional[Dict[str, Any]], "return": bytes}),
    ("ZOP_GET_JSON", ["Pms_API", "PmD_Params"], (None,),
     {"Pms_API": str, "PmD_Params": Optional[Dict[str, Any]], "return": Optional[Dict]}),
    ("ZOP_SetBrowserHeader", [], None, {}),
    ("ZOP_GetLastStatus", [], None, {"return": int}),
    ("ZOP_IsSuccess", [], None, {"return": bool}),
    ("ZOP_Close", [], None, {}),
]


def run_isolated(code):
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True)


def test_module_binds_its_attributes_in_order():
    # In a fresh interpreter: other tests delete and restore module attributes.
    result = run_isolated("""
        import Fetchwell
        print(*[name for name in vars(Fetchwell) if not name.startswith("__")])
    """)
    assert result.stdout.split() == ["requests", "json", "Dict", "Any", "Optional", "CLASS_Fetchwell"]
    assert Fetchwell.__doc__ is None
    assert not hasattr(Fetchwell, "__all__")
    assert Fetchwell.requests is requests
    assert Fetchwell.json is json
    assert (Fetchwell.Dict, Fetchwell.Any, Fetchwell.Optional) == (typing.Dict, typing.Any, typing.Optional)


def test_class_is_a_plain_class_with_the_operations_in_order():
    cls = Fetchwell.CLASS_Fetchwell
    assert type(cls) is type and cls.__bases__ == (object,)
    assert cls.__module__ == "Fetchwell" and cls.__qualname__ == "CLASS_Fetchwell"
    assert cls.__doc__ is None
    names = list(vars(cls))
    assert names[0] == "__module__"
    assert names[1:14] == [operation[0] for operation in OPERATIONS]
    assert set(names[14:]) == {"__dict__", "__weakref__", "__doc__"}
    client = cls()
    client.extra = 1  # instances carry an attribute dictionary
    client.ZOP_Close()


@pytest.mark.parametrize("name, parameters, defaults, annotations", OPERATIONS, ids=[o[0] for o in OPERATIONS])
def test_operation_introspects_like_a_python_function(name, parameters, defaults, annotations):
    function = vars(Fetchwell.CLASS_Fetchwell)[name]
    assert function.__name__ == name
    assert function.__qualname__ == f"CLASS_Fetchwell.{name}"
    assert function.__doc__ is None
    assert function.__defaults__ == defaults
    assert function.__annotations__ == annotations
    assert list(function.__annotations__) == list(annotations)
    signature = inspect.signature(function)
    assert list(signature.parameters) == ["self", *parameters]
    assert {p.kind for p in signature.parameters.values()} == {inspect.Parameter.POSITIONAL_OR_KEYWORD}
    assert function.__globals__ is vars(Fetchwell)


def test_declared_types_are_evaluated_once_when_the_class_is_made(monkeypatch):
    monkeypatch.setattr(Fetchwell, "Optional", None)
    monkeypatch.setattr(Fetchwell.requests, "Response", None)
    operations = vars(Fetchwell.CLASS_Fetchwell)
    assert operations["ZOP_GET"].__annotations__["PmD_Params"] == Optional[Dict]
    assert operations["_Internal_HandleResponse"].__annotations__["resp"] is requests.models.Response


def test_arguments_bind_by_name_and_wrong_calls_get_the_interpreters_errors(recorded):
    assert recorded.ZOP_GET(PmD_Params={"q": "1"}, Pms_API="a") == "canned"
    with pytest.raises(TypeError, match=r"ZOP_GET\(\) missing 1 required positional argument: 'Pms_API'"):
        recorded.ZOP_GET()
    with pytest.raises(TypeError, match=r"got an unexpected keyword argument 'params'"):
        recorded.ZOP_GET("a", params={})
    assert recorded.session.calls[0][1] == ("http://canned.test/a",)


@pytest.mark.parametrize(
    "breakage, error",
    [
        ("sys.modules['requests'] = None", "ModuleNotFoundError"),
        ("import requests; del requests.Response", "AttributeError"),
    ],
    ids=["requests missing", "requests without Response"],
)
def test_import_fails_and_leaves_no_module_behind(breakage, error):
    result = run_isolated(f"""
        import sys
        {breakage}
        try:
            import Fetchwell
        except Exception as failure:
            print(type(failure).__name__, "Fetchwell" in sys.modules)
    """)
    assert result.stdout.split() == [error, "False"], result.stderr


def test_import_does_nothing_but_bind():
    result = run_isolated("""
        import requests
        made = []
        original = requests.Session.__init__
        requests.Session.__init__ = lambda self: made.append(self) or original(self)
        import Fetchwell
        print(len(made))
    """)
    assert result.stdout == "0\n", result.stderr
