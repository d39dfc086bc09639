"""The guarded ACME imports and the unguarded rest, each in a fresh interpreter where some
packages are made unimportable by a blocking meta-path finder."""

import json
import subprocess
import sys

import pytest

# Loads the modules that stay importable, then makes the blocked ones unimportable: out of
# sys.modules, off their parent package, refused by the finder (or failing with `error`).
IMPORT_WITH_BLOCKED = """
import importlib, importlib.abc, json, os, sys, types

preload, blocked, error = json.loads(sys.argv[1])
for name in preload:
    importlib.import_module(name)
for name in blocked:
    sys.modules.pop(name, None)
    parent, _, child = name.rpartition(".")
    if parent in sys.modules and hasattr(sys.modules[parent], child):
        delattr(sys.modules[parent], child)

class Blocker(importlib.abc.MetaPathFinder):
    def find_spec(self, fullname, path, target=None):
        if any(fullname == name or fullname.startswith(name + ".") for name in blocked):
            if error == "RuntimeError":
                raise RuntimeError("broken " + fullname)
            raise ModuleNotFoundError("No module named " + repr(fullname), name=fullname)
        return None

blocker = Blocker()
sys.meta_path.insert(0, blocker)

def describe(module):
    found = {}
    for name in ("acme_client", "acme_messages", "acme_crypto_util", "jose"):
        if not hasattr(module, name):
            found[name] = "absent"
        else:
            value = getattr(module, name)
            found[name] = None if value is None else value.__name__
    return found

try:
    import Sealforge
except BaseException as failure:
    report = {"failed": type(failure).__name__, "registered": "Sealforge" in sys.modules}
    sys.meta_path.remove(blocker)
    import Sealforge
    report["again"] = describe(Sealforge)
    print(json.dumps(report))
    raise SystemExit

report = describe(Sealforge)
if Sealforge.acme_client is None:
    # Without ACME support the self-signed pair and the renewal check still work.
    Sealforge.CLASS_SelfSignSSL().ZOP_Generate()
    report["due"] = Sealforge.CLASS_ACME_SSL().ZOP_CheckAndRenew()
    report["files"] = sorted(os.listdir("ssl"))
print(json.dumps(report))
"""

ALL = {
    "acme_client": "acme.client",
    "acme_messages": "acme.messages",
    "acme_crypto_util": "acme.crypto_util",
    "jose": "josepy",
}
WITHOUT_ACME_SUPPORT = {"due": False, "files": ["fullchain.pem", "privkey.pem"]}


def run_import(tmp_path, preload=(), blocked=(), error=None):
    done = subprocess.run(
        [sys.executable, "-W", "ignore", "-c", IMPORT_WITH_BLOCKED, json.dumps([list(preload), list(blocked), error])],
        cwd=tmp_path, capture_output=True, text=True,
    )
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.splitlines()[-1])


@pytest.mark.parametrize(
    "preload, blocked, expected",
    [
        pytest.param([], [], ALL, id="all four"),
        pytest.param([], ["acme"], {"acme_client": None, "acme_messages": "absent",
                                    "acme_crypto_util": "absent", "jose": "absent"}, id="no package acme"),
        pytest.param([], ["acme", "josepy"], {"acme_client": None, "acme_messages": "absent",
                                              "acme_crypto_util": "absent", "jose": "absent"}, id="neither package"),
        pytest.param(["acme.client"], ["acme.messages"],
                     {"acme_client": None, "acme_messages": "absent",
                      "acme_crypto_util": "absent", "jose": "absent"}, id="acme.client only"),
        pytest.param(["acme.client", "acme.messages"], ["acme.crypto_util"],
                     {"acme_client": None, "acme_messages": "acme.messages",
                      "acme_crypto_util": "absent", "jose": "absent"}, id="acme.client and acme.messages"),
        pytest.param(["acme.client", "acme.messages", "acme.crypto_util"], ["josepy"],
                     {"acme_client": None, "acme_messages": "acme.messages",
                      "acme_crypto_util": "acme.crypto_util", "jose": "absent"}, id="all but josepy"),
    ],
)
def test_the_guard_binds_what_was_importable_and_acme_client_only_when_all_were(
    tmp_path, preload, blocked, expected
):
    report = run_import(tmp_path, preload, blocked)
    if expected["acme_client"] is None:
        expected = {**expected, **WITHOUT_ACME_SUPPORT}
    assert report == expected


@pytest.mark.parametrize(
    "blocked, error, failure",
    [
        # Not found is an ImportError, yet only the ACME block is guarded.
        pytest.param(["cryptography"], None, "ModuleNotFoundError", id="cryptography missing"),
        # The from-import rule words a missing submodule as "cannot import name".
        pytest.param(["cryptography.x509"], None, "ImportError", id="cryptography.x509 missing"),
        pytest.param(["acme"], "RuntimeError", "RuntimeError", id="acme broken otherwise"),
    ],
)
def test_an_unguarded_failure_fails_the_import_and_leaves_nothing_registered(tmp_path, blocked, error, failure):
    report = run_import(tmp_path, blocked=blocked, error=error)
    assert report == {"failed": failure, "registered": False, "again": ALL}
