"""A write that fails names the user's file, not the staging file beside it: the error is the
one that the plain open(path, "wb") and write of that file raise (same type, errno, text and
file names), on every road that writes privkey.pem or fullchain.pem, and nothing is left
behind. The interpreter's own write is the oracle."""

import errno
import inspect
import json
import os
import shutil
import subprocess

import pytest

import Sealforge
from children import run_capped


def plain_write_error(path):
    try:
        with open(path, "wb") as file:
            file.write(b"-" * 2048)  # a key's size: the error comes from the same call
    except OSError as error:
        return error
    raise AssertionError(f"the plain write of {path} succeeded")


def described(error):
    return {"type": type(error).__name__, "errno": error.errno, "strerror": error.strerror,
            "filename": error.filename, "filename2": error.filename2, "text": str(error)}


def listing(folder):
    return sorted(os.path.relpath(os.path.join(top, name), folder)
                  for top, directories, files in os.walk(folder) for name in directories + files)


def self_signed(output_path):
    generator = Sealforge.CLASS_SelfSignSSL()
    generator.ZOP_SetOutputPath(output_path)
    generator.ZOP_Generate()


def acme(output_path):
    client = Sealforge.CLASS_ACME_SSL()
    client.ZOP_SetOutputPath(output_path)
    return client


ROADS = {
    "self-signed": self_signed,
    "phase 2": lambda output_path: acme(output_path).ZOP_FinalizeCertificate(),
    "certificate key": lambda output_path: acme(output_path)._ZOP_GenerateKey(),
}

# What stands in the way, made under the working directory; the output path is "out".
CONDITIONS = {
    "output path is a regular file": lambda: open("out", "wb").close(),
    "output directory is missing": lambda: None,
    "privkey.pem is a directory": lambda: os.makedirs("out/privkey.pem"),
    "fullchain.pem is a directory": lambda: os.makedirs("out/fullchain.pem/kept"),
}

CASES = [
    ("self-signed", "output path is a regular file", "privkey.pem"),
    ("phase 2", "output path is a regular file", "privkey.pem"),
    ("certificate key", "output path is a regular file", "privkey.pem"),
    ("phase 2", "output directory is missing", "privkey.pem"),
    ("certificate key", "output directory is missing", "privkey.pem"),
    ("self-signed", "privkey.pem is a directory", "privkey.pem"),
    ("phase 2", "privkey.pem is a directory", "privkey.pem"),
    ("certificate key", "privkey.pem is a directory", "privkey.pem"),
    ("self-signed", "fullchain.pem is a directory", "fullchain.pem"),
]


@pytest.mark.parametrize("road, condition, file_name", [pytest.param(*case, id=f"{case[0]}: {case[1]}") for case in CASES])
def test_a_failed_write_raises_what_the_plain_write_of_that_file_raises(road, condition, file_name, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    CONDITIONS[condition]()
    expected = described(plain_write_error(os.path.join("out", file_name)))
    before = listing(tmp_path)

    with pytest.raises(OSError) as raised:
        ROADS[road]("out")

    assert described(raised.value) == expected
    assert expected["filename"] == os.path.join("out", file_name)
    assert listing(tmp_path) == before


# --- conditions of the file system, each made in a child of its own -----------------------

# sys.argv[1:]: the output folder, then the options of a tmpfs mounted on it, if any; a
# tmpfs with a size is filled up before the writes.
WRITE_BOTH_WAYS = "\n".join([
    "import json, os, subprocess, sys",
    "import Sealforge",
    inspect.getsource(plain_write_error),
    inspect.getsource(described),
    inspect.getsource(self_signed),
    """
folder = sys.argv[1]
if sys.argv[2:]:
    subprocess.run(["mount", "-t", "tmpfs", "-o", sys.argv[2], "tmpfs", folder], check=True)
if "size=" in "".join(sys.argv[2:]):
    descriptor = os.open(os.path.join(folder, "filler"), os.O_WRONLY | os.O_CREAT)
    try:
        while True:
            os.write(descriptor, bytes(4096))
    except OSError:
        os.close(descriptor)
before = sorted(os.listdir(folder))
path = os.path.join(folder, "privkey.pem")
plain = described(plain_write_error(path))
if os.path.lexists(path):  # the plain write made the file before it failed
    os.remove(path)
try:
    self_signed(folder)
    ours = None
except OSError as error:
    ours = described(error)
print(json.dumps({"plain": plain, "ours": ours, "before": before, "after": sorted(os.listdir(folder))}))
""",
])


def namespace_prefix(*options):
    """unshare with these options, or a skip where the system does not allow it."""
    prefix = ["unshare", *options]
    if not shutil.which("unshare") or subprocess.run([*prefix, "true"], capture_output=True).returncode:
        pytest.skip(f"`unshare {' '.join(options)}` is not allowed here")
    return prefix


def without_rights():
    """A child that the folder's permissions bind: as root, one in a user namespace with no
    user mapped, so that its capabilities count for none of our files."""
    return namespace_prefix("--user") if os.geteuid() == 0 else []


@pytest.mark.parametrize(
    "mount, mode, error_number, file_name",
    [
        pytest.param(None, 0o555, errno.EACCES, os.path.join("out", "privkey.pem"), id="permission denied"),
        pytest.param("ro", 0o755, errno.EROFS, os.path.join("out", "privkey.pem"), id="read-only file system"),
        # A buffered write fails when it is flushed, where no file name is known.
        pytest.param("size=16k", 0o755, errno.ENOSPC, None, id="no space left on device"),
    ],
)
def test_a_file_system_that_refuses_the_write_gives_the_plain_write_s_error(
    mount, mode, error_number, file_name, tmp_path
):
    if mount is None:
        prefix, arguments = without_rights(), []
    else:
        prefix, arguments = namespace_prefix("--user", "--map-root-user", "--mount"), [mount]
    (tmp_path / "out").mkdir()
    (tmp_path / "out").chmod(mode)

    result = run_capped(WRITE_BOTH_WAYS, "out", *arguments, cwd=tmp_path, prefix=prefix)

    assert result.returncode == 0, result.stderr
    outcome = json.loads(result.stdout)
    assert outcome["ours"] == outcome["plain"]
    assert (outcome["plain"]["errno"], outcome["plain"]["filename"]) == (error_number, file_name)
    assert outcome["after"] == outcome["before"]
