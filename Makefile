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
SANITIZE ?=

.PHONY: all venv install pebble test asan demo bench clean

all: test

$(BIN)/python:
	$(PYTHON) -m venv $(VENV)
	$(BIN)/python -m pip install -q --upgrade pip

# The build requirements that pyproject.toml lists, so that the incremental build below can
# run without isolation.
venv: $(BIN)/python
	$(BIN)/python tools/build_requirements.py > $(VENV)/build-requirements.txt
	$(BIN)/python -m pip install -q -c constraints.txt -r $(VENV)/build-requirements.txt

# Incremental native build in $(BUILD_DIR), installed into the virtual environment with the
# dependencies and extras that pyproject.toml lists.
install: venv
	$(BIN)/python -m pip install -q -c constraints.txt --no-build-isolation -C build-dir=$(BUILD_DIR) \
	  -C cmake.define.MODULES="$(MODULES)" -C cmake.define.NATIVE_SANITIZE="$(SANITIZE)" ".[acme,test]"

# The ACME tests run against a local Pebble server; install it where we may.
pebble:
	@command -v pebble >/dev/null 2>&1 || { [ "$$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1 && \
	  { apt-get update -qq >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq pebble >/dev/null; } ; } || \
	  echo "pebble is not installed and cannot be installed here: the ACME tests will be skipped"

test: install pebble
	$(BIN)/python -m pytest $(PYTEST_ARGS)

# The whole suite on an AddressSanitizer build, in its own environment and build folder. The
# interpreter itself is not instrumented, so the runtime is preloaded; PYTHONMALLOC=malloc lets
# it see every object's memory, and leaks are not reported since the interpreter keeps memory
# at exit. Reports go to files, so that one from a child process fails the run as well.
ASAN_VENV := .venv-asan-$(PYVER)
ASAN_REPORTS := $(CURDIR)/build/asan-reports-$(PYVER)
asan:
	$(MAKE) install pebble VENV=$(ASAN_VENV) SANITIZE=address
	rm -rf $(ASAN_REPORTS) && mkdir -p $(ASAN_REPORTS)
	LD_PRELOAD="$$(gcc -print-file-name=libasan.so) $$(gcc -print-file-name=libstdc++.so)" \
	  PYTHONMALLOC=malloc ASAN_OPTIONS=detect_leaks=0:log_path=$(ASAN_REPORTS)/report \
	  $(ASAN_VENV)/bin/python -m pytest $(PYTEST_ARGS); status=$$?; \
	  if ls $(ASAN_REPORTS)/report* >/dev/null 2>&1; then cat $(ASAN_REPORTS)/report*; exit 1; fi; \
	  exit $$status

demo: install
	$(BIN)/python examples/demo.py

bench: install
	$(BIN)/python bench/run_all.py

clean:
	rm -rf build .venv-* dist *.egg-info
