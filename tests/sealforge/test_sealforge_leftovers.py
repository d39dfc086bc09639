"""A generation killed part-way leaves its staging files (one a live private key) and the
second name of the previous key; the next generation in that folder removes exactly these,
by the names this module gives them, and nothing else."""

import os
import re
import signal
import stat

import pytest

import Sealforge
from children import run_capped

KILLED_AT_THE_FIRST_MOVE = """
    import os, signal, sys
    import Sealforge

    def killed(*args, **kwargs):
        os.kill(os.getpid(), signal.SIGKILL)

    os.replace = killed
    generator = Sealforge.CLASS_SelfSignSSL()
    generator.ZOP_SetOutputPath(sys.argv[1])
    generator.ZOP_Generate()
"""

OURS = re.compile(r"\.(privkey|fullchain)\.pem\.[0-9a-f]{12}\.(tmp|old)")

# Names close to this module's own that belong to someone else.
UNRELATED = [
    ".hidden",
    ".privkey.pem",
    ".privkey.pem.0123456789a.tmp",  # eleven digits
    ".privkey.pem.0123456789abc.tmp",  # thirteen
    ".privkey.pem.0123456789AB.tmp",  # upper case
    ".privkey.pem.0123456789ab.tmp.keep",
    ".privkey.pem.0123456789ab.bak",
    ".fullchain.pem.0123456789ab.old",  # only the key has a second name
    ".cert.pem.0123456789ab.tmp",
    "privkey.pem.0123456789ab.tmp",
    "x.privkey.pem.0123456789ab.tmp",
]


@pytest.fixture
def folder(tmp_path):
    """An output folder whose privkey.pem is a symlink to a key kept elsewhere."""
    folder = tmp_path / "ssl"
    folder.mkdir()
    (tmp_path / "kept-elsewhere.pem").write_bytes(b"the previous key")
    (folder / "privkey.pem").symlink_to(tmp_path / "kept-elsewhere.pem")
    return folder


def test_the_next_generation_removes_what_a_killed_one_left_and_nothing_else(folder, tmp_path):
    result = run_capped(KILLED_AT_THE_FIRST_MOVE, folder, cwd=tmp_path)

    assert result.returncode == -signal.SIGKILL, result.stderr
    left = {OURS.fullmatch(name).group(1, 2): name for name in os.listdir(folder) if name != "privkey.pem"}
    assert sorted(left) == [("fullchain", "tmp"), ("privkey", "old"), ("privkey", "tmp")]
    # The second name of a symlink is that symlink, to the same target.
    assert os.readlink(folder / left["privkey", "old"]) == str(tmp_path / "kept-elsewhere.pem")
    for name in UNRELATED:
        (folder / name).write_bytes(b"someone else's")

    generator = Sealforge.CLASS_SelfSignSSL()
    generator.ZOP_SetOutputPath(str(folder))
    generator.ZOP_Generate()

    assert sorted(os.listdir(folder)) == sorted(["fullchain.pem", "privkey.pem", *UNRELATED])
    assert all((folder / name).read_bytes() == b"someone else's" for name in UNRELATED)
    assert (tmp_path / "kept-elsewhere.pem").read_bytes() == b"the previous key"
    assert stat.S_ISREG(os.lstat(folder / "privkey.pem").st_mode)


@pytest.mark.parametrize("output_path", ["folder", ""], ids=["output folder", "empty output path"])
def test_phase_two_removes_the_leftovers_before_it_writes(output_path, folder, tmp_path, monkeypatch):
    monkeypatch.chdir(folder)  # an empty output path writes into the working directory
    leftovers = [".privkey.pem.0123456789ab.tmp", ".fullchain.pem.abcdef012345.tmp", ".privkey.pem.9876543210fe.old"]
    for name in leftovers:
        (folder / name).write_bytes(b"left by a killed generation")
    (folder / UNRELATED[0]).write_bytes(b"someone else's")
    acme = Sealforge.CLASS_ACME_SSL()
    acme.ZOP_SetOutputPath(str(folder) if output_path else output_path)

    # Phase 1 never ran (or, without the acme package, the request cannot be made).
    with pytest.raises((AttributeError, NameError)):
        acme.ZOP_FinalizeCertificate()

    assert sorted(os.listdir(folder)) == [UNRELATED[0], "privkey.pem"]
    assert os.readlink(folder / "privkey.pem") == str(tmp_path / "kept-elsewhere.pem")
