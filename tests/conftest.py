import gc
import sys

import pytest


@pytest.fixture
def assert_no_leaks():
    """Runs an action many times and fails when the interpreter's allocated blocks keep
    growing: a leaked reference per call shows as growth proportional to the rounds."""

    def check(action, rounds=2000, warmup=200, allowance=64):
        for _ in range(warmup):
            action()
        gc.collect()
        before = sys.getallocatedblocks()
        for _ in range(rounds):
            action()
        gc.collect()
        grown = sys.getallocatedblocks() - before
        assert grown < allowance, f"{grown} blocks still allocated after {rounds} rounds"

    return check
