"""A piece of Python run in a child process that can neither hang the test run nor take the
machine's memory: a time-out, and a memory cap far above what a generation needs (some 60 MB,
130 MB under AddressSanitizer) and far below what reading a large file or a device would take."""

import os
import subprocess
import sys
import textwrap

TIMEOUT = 60  # seconds
MEMORY_CAP = 512 << 20  # bytes

# A file this size is beyond the cap; made sparse, it costs no disk.
BEYOND_THE_CAP = 2 * MEMORY_CAP


def run_capped(source, *args, cwd, prefix=()):
    """Runs source with args as sys.argv[1:], behind the command prefix (e.g. unshare)."""
    environment = dict(os.environ)
    if "libasan" in environment.get("LD_PRELOAD", ""):
        # AddressSanitizer reserves a vast address space for its shadow memory, so it caps
        # each allocation instead: a buffer that grows by doubling, with the freed halves in
        # the sanitizer's quarantine, peaks near the cap. (Its cap on the resident size needs
        # a thread, and unshare refuses to run in a process that has one.)
        limits = f"max_allocation_size_mb={(MEMORY_CAP // 4) >> 20}:allocator_may_return_null=1"
        environment["ASAN_OPTIONS"] = ":".join(filter(None, [environment.get("ASAN_OPTIONS"), limits]))
        cap = ""
    else:
        # Set by the child itself, first thing: a hook between fork and exec is unsafe while
        # the test process runs threads (the ACME tests' answer server).
        cap = f"import resource; resource.setrlimit(resource.RLIMIT_AS, ({MEMORY_CAP}, {MEMORY_CAP}))\n"
    return subprocess.run(
        [*prefix, sys.executable, "-c", cap + textwrap.dedent(source), *map(str, args)],
        cwd=cwd,
        env=environment,
        capture_output=True,
        text=True,
        timeout=TIMEOUT,
    )
