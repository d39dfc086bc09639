"""Runs every benchmark in this folder, one process each, so that none warms another's caches."""

import pathlib
import subprocess
import sys

here = pathlib.Path(__file__).resolve().parent
failed = False
for script in sorted(here.glob("bench_*.py")):
    print(f"== {script.name}", flush=True)
    failed |= subprocess.run([sys.executable, str(script)]).returncode != 0
sys.exit(1 if failed else 0)
