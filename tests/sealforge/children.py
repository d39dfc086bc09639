"""A piece of Python run in a child process that can neither hang the test run nor take the
machine's memory: a time-out, and a memory cap far above what a generation needs (some
60 MB) and far below what reading a large file or a device whole would take."""

import os
import resource
import subprocess
import sys
import textwrap

TIMEOUT = 60  # seconds
MEMORY_CAP = 512 << 20  # bytes

# A file this size is beyond the cap; made sparse, it costs no disk.
BEYOND_THE_CAP = 2 * MEMORY_CAP


def _capped_environment():
    """AddressSanitizer reserves a vast address space for its shadow memory, so under it the
    cap is on the resident size, which the sanitizer checks itself."""
    environment = dict(os.environ)
    if "libasan" not in environment.get("LD_PRELOAD", ""):
        return environment, _cap_address_space
    options = environment.get("ASAN_OPTIONS", "")
    environment["ASAN_OPTIONS"] = ":".join(filter(None, [options, f"hard_rss_limit_mb={MEMORY_CAP >> 20}"]))
    return environment, None


def _cap_address_space():
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_CAP, MEMORY_CAP))


def run_capped(source, *args, cwd, prefix=()):
    """Runs source with args as sys.argv[1:], behind the command prefix (e.g. unshare)."""
    environment, cap = _capped_environment()
    return subprocess.run(
        [*prefix, sys.executable, "-c", textwrap.dedent(source), *map(str, args)],
        cwd=cwd,
        env=environment,
        preexec_fn=cap,
        capture_output=True,
        text=True,
        timeout=TIMEOUT,
    )
