"""What importing Sealforge binds, and that it does nothing else."""

import datetime
import enum
import ipaddress
import json
import os
import subprocess
import sys
import types

import acme.client
import acme.crypto_util
import acme.messages
import josepy
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import NameOID

import Sealforge

BOUND_IN_ORDER = [
    ("os", os),
    ("datetime", datetime),
    ("ipaddress", ipaddress),
    ("Enum", enum.Enum),
    ("x509", x509),
    ("NameOID", NameOID),
    ("hashes", hashes),
    ("rsa", rsa),
    ("serialization", serialization),
    ("acme_client", acme.client),
    ("acme_messages", acme.messages),
    ("acme_crypto_util", acme.crypto_util),
    ("jose", josepy),
]
CLASSES = ["ENUM_SSL_PROVIDER", "CLASS_SelfSignSSL", "CLASS_ACME_SSL", "CLASS_Sealforge"]


def test_the_body_binds_the_seventeen_attributes_in_order(tmp_path):
    # In a fresh interpreter: restoring a monkeypatched attribute moves it to the end.
    done = subprocess.run(
        [sys.executable, "-W", "ignore", "-c", "import Sealforge; print(*vars(Sealforge))"],
        cwd=tmp_path, capture_output=True, text=True, check=True,
    )
    own = [name for name in done.stdout.split() if not name.startswith("__")]
    assert own == [name for name, _ in BOUND_IN_ORDER] + CLASSES
    for name, value in BOUND_IN_ORDER:
        assert getattr(Sealforge, name) is value, name


def test_the_attribute_datetime_is_the_module_not_its_class():
    assert isinstance(Sealforge.datetime, types.ModuleType)
    assert Sealforge.datetime.datetime is datetime.datetime


def test_the_module_has_no_docstring_no_all_and_no_functions():
    assert Sealforge.__doc__ is None
    assert not hasattr(Sealforge, "__all__")
    assert Sealforge.__name__ == "Sealforge"
    assert not [v for v in vars(Sealforge).values() if isinstance(v, types.BuiltinFunctionType)]


def test_a_star_import_takes_every_public_attribute_the_packages_included():
    namespace = {}
    exec("from Sealforge import *", namespace)
    public = {name for name in vars(Sealforge) if not name.startswith("_")}
    assert public <= namespace.keys()
    assert namespace["x509"] is x509 and namespace["os"] is os


IMPORT_ALONE = """
import builtins, json, os, sys, threading
before_threads = threading.active_count()
import Sealforge
try:
    Sealforge.CLASS_SelfSignSSL().ZOP_SetOutputPath()
except TypeError:
    pass
try:
    Sealforge.CLASS_ACME_SSL()._ZOP_GenerateKey()  # no ./ssl: an error through pybind11
except FileNotFoundError:
    pass
print(json.dumps({
    "files": os.listdir("."),
    "threads": threading.active_count() - before_threads,
    "builtins": [name for name in vars(builtins) if "pybind11" in name],
}))
"""


def test_importing_creates_no_file_no_thread_and_leaves_builtins_alone(tmp_path):
    # Errors raised early must not make pybind11 plant its internals in builtins either.
    done = subprocess.run(
        [sys.executable, "-W", "ignore", "-c", IMPORT_ALONE],
        cwd=tmp_path, capture_output=True, text=True, check=True,
    )
    assert json.loads(done.stdout) == {"files": [], "threads": 0, "builtins": []}
    assert done.stderr == ""


RECORD_IMPORTS = """
import builtins, json
real_import = builtins.__import__
seen = []

def recording(name, globals=None, locals=None, fromlist=(), level=0):
    if globals is not None and globals.get("__name__") == "Sealforge":
        seen.append([name, None if fromlist is None else list(fromlist), level, locals is None,
                     globals is vars(sys.modules["Sealforge"])])
    return real_import(name, globals, locals, fromlist, level)

import sys
builtins.__import__ = recording
import Sealforge
builtins.__import__ = real_import
print(json.dumps(seen))
"""


def test_every_import_goes_through_dunder_import_as_the_import_statement_makes_it(tmp_path):
    done = subprocess.run(
        [sys.executable, "-W", "ignore", "-c", RECORD_IMPORTS], cwd=tmp_path, capture_output=True, text=True, check=True,
    )
    as_statement = [[name, fromlist, 0, True, True] for name, fromlist in [
        ("os", None), ("datetime", None), ("ipaddress", None), ("enum", ["Enum"]),
        ("cryptography", ["x509"]), ("cryptography.x509.oid", ["NameOID"]),
        ("cryptography.hazmat.primitives", ["hashes"]), ("cryptography.hazmat.primitives.asymmetric", ["rsa"]),
        ("cryptography.hazmat.primitives", ["serialization"]),
        ("acme", ["client"]), ("acme", ["messages"]), ("acme", ["crypto_util"]), ("josepy", None),
    ]]
    assert json.loads(done.stdout) == as_statement
