"""Prints the build requirements that pyproject.toml lists, one a line, for pip's -r."""

import pathlib

try:
    import tomllib
except ImportError:  # Python 3.10: pip brings a TOML reader of its own
    from pip._vendor import tomli as tomllib

pyproject = pathlib.Path(__file__).resolve().parent.parent / "pyproject.toml"
with pyproject.open("rb") as file:
    print(*tomllib.load(file)["build-system"]["requires"], sep="\n")
