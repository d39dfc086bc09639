# One entry point for set-up, tests and the demo; every target builds what it needs.
PYTHON ?= $(lastword $(sort $(wildcard /root/.pyenv/versions/3.10.*/bin/python3.10)))
ifeq ($(strip $(PYTHON)),)
PYTHON := python3
endif
PYVER := $(shell $(PYTHON) -c 'import sys; print("%d.%d" % sys.version_info[:2])')
VENV ?= .venv-$(PYVER)
BIN := $(VENV)/bin
BUILD_DIR ?= build/$(notdir $(VENV))
MODULES ?= Sealforge;Pathmoor;Fetchwell
PYTEST_ARGS ?=

.PHONY: all venv install pebble test demo bench clean

all: test

$(BIN)/python:
	$(PYTHON) -m venv $(VENV)
	$(BIN)/python -m pip install -q --upgrade pip

venv: $(BIN)/python
	$(BIN)/python -m pip install -q -c constraints.txt scikit-build-core pybind11 cryptography fastapi requests acme josepy pytest httpx uvicorn

# Incremental native build in $(BUILD_DIR), installed into the virtual environment.
install: venv
	$(BIN)/python -m pip install -q --no-build-isolation --no-deps -C build-dir=$(BUILD_DIR) -C cmake.define.MODULES="$(MODULES)" .

# The ACME tests run against a local Pebble server; install it where we may.
pebble:
	@command -v pebble >/dev/null 2>&1 || { [ "$$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1 && \
	  { apt-get update -qq >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq pebble >/dev/null; } ; } || \
	  echo "pebble is not installed and cannot be installed here: the ACME tests will be skipped"

test: install pebble
	$(BIN)/python -m pytest $(PYTEST_ARGS)

demo: install
	$(BIN)/python examples/demo.py

bench: install
	$(BIN)/python bench/run_all.py

clean:
	rm -rf build .venv-* dist *.egg-info
