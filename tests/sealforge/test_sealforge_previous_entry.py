"""Whatever stands at privkey.pem before a self-signed generation is neither opened, read,
written nor followed: a success replaces the entry with a regular 0600 key file, a failure
after the key has moved into place puts the very same entry back. Each generation runs in
a capped child (children.py), so a generation that reads a device or a huge file, or blocks
on a FIFO, fails the test instead of taking the machine."""

import os
import stat

import pytest
from cryptography import x509
from cryptography.hazmat.primitives import serialization

from children import BEYOND_THE_CAP, run_capped

SUCCESS = "成功產生自簽憑證 -> "

GENERATE = """
    import sys
    import Sealforge

    generator = Sealforge.CLASS_SelfSignSSL()
    generator.ZOP_SetOutputPath(sys.argv[1])
    try:
        generator.ZOP_Generate()
    except IsADirectoryError as error:
        print(type(error).__name__)
"""


def large_sparse_file(path):
    with open(path, "wb") as file:
        file.truncate(BEYOND_THE_CAP)


def character_device(path):
    try:
        os.mknod(path, stat.S_IFCHR | 0o600, os.makedev(1, 5))  # what /dev/zero is
    except PermissionError:
        pytest.skip("device nodes cannot be made here")


def symlink_to_a_large_sparse_file(path):
    large_sparse_file(path.parent.parent / "large.pem")
    path.symlink_to(path.parent.parent / "large.pem")


def regular_file(path):
    path.write_bytes(b"a key from elsewhere")
    path.chmod(0o644)


# Each makes what stands at privkey.pem; a symlink's target lies outside the output folder.
PREVIOUS = {
    "regular file": regular_file,
    "symlink to /dev/zero": lambda path: path.symlink_to("/dev/zero"),
    "FIFO": os.mkfifo,
    "character device": character_device,
    "large sparse file": large_sparse_file,
    "symlink to a large sparse file": symlink_to_a_large_sparse_file,
    "dangling symlink": lambda path: path.symlink_to(path.parent.parent / "missing.pem"),
}


def entry(path):
    """What a directory entry is, read without following or opening it."""
    status = os.lstat(path)
    link = os.readlink(path) if stat.S_ISLNK(status.st_mode) else None
    return status.st_ino, status.st_mode, status.st_nlink, status.st_size, status.st_blocks, status.st_mtime_ns, link


def target(path):
    """What a symlink's target is, or that it is missing."""
    try:
        status = os.stat(path)
    except FileNotFoundError:
        return "missing"
    return status.st_ino, status.st_mode, status.st_size, status.st_blocks, status.st_mtime_ns


@pytest.fixture(params=PREVIOUS)
def previous(request, tmp_path):
    """The output folder with the entry of the parameter at privkey.pem, and a record of
    that entry and of what it points to."""
    folder = tmp_path / "ssl"
    folder.mkdir()
    key_path = folder / "privkey.pem"
    PREVIOUS[request.param](key_path)
    target_path = os.readlink(key_path) if key_path.is_symlink() else None
    return folder, entry(key_path), target_path, target_path and target(target_path)


def test_a_generation_replaces_the_entry_with_a_private_key_file_and_leaves_its_target(previous, tmp_path):
    folder, _, target_path, target_before = previous

    result = run_capped(GENERATE, folder, cwd=tmp_path)

    assert (result.returncode, result.stdout) == (0, f"{SUCCESS}{folder / 'fullchain.pem'}\n"), result.stderr
    key_path = folder / "privkey.pem"
    status = os.lstat(key_path)
    assert stat.S_ISREG(status.st_mode)
    assert stat.S_IMODE(status.st_mode) == 0o600
    assert status.st_nlink == 1
    key = serialization.load_pem_private_key(key_path.read_bytes(), password=None)
    certificate = x509.load_pem_x509_certificate((folder / "fullchain.pem").read_bytes())
    assert certificate.public_key().public_numbers() == key.public_key().public_numbers()
    if target_path is not None:
        assert target(target_path) == target_before
    assert sorted(os.listdir(folder)) == ["fullchain.pem", "privkey.pem"]


def test_a_certificate_that_cannot_move_into_place_brings_the_same_entry_back(previous, tmp_path):
    folder, entry_before, target_path, target_before = previous
    (folder / "fullchain.pem").mkdir()  # the new certificate cannot replace a directory

    result = run_capped(GENERATE, folder, cwd=tmp_path)

    assert (result.returncode, result.stdout) == (0, "IsADirectoryError\n"), result.stderr
    assert entry(folder / "privkey.pem") == entry_before
    if target_path is not None:
        assert target(target_path) == target_before
    assert sorted(os.listdir(folder)) == ["fullchain.pem", "privkey.pem"]
