# The two commands of the README: `make run` and `make test`. `make` builds everything.
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
DESTDIR ?=
# What the program needs to run: itself, DEVICE.INI beside it and the two tools.
RUN_TARGETS = tolmak device_catalogue reorder vestra
# The user's settings (the wiring, ProgDelay) lie beside the program and outlive `make clean`.
KEEP = TOLMAK.INI

# The sanitizer and fuzzing builds, each in a folder of its own, all with clang.
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
# `make fuzz` runs every target this long; `make fuzz-smoke` is the short run of CI.
FUZZ_SECONDS ?= 600
FUZZ_SMOKE_SECONDS ?= 15
SANITIZER_CMAKE = -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTOLMAK_BENCHMARKS=OFF

.PHONY: all build run test format format-check complexity clean bench bench-smoke install uninstall deb test-asan test-tsan fuzz fuzz-smoke fuzz-build

all: build

$(BUILD)/build.ninja:
	@./scripts/setup.sh
	cmake -S . -B $(BUILD) -G Ninja

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)
	./$(BUILD)/tolmak $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	cmake --build $(BUILD) --target benchmarks -j $(JOBS)
	./bench/run_all.sh $(BUILD)

# Every benchmark once in its short mode, so that none stops working unseen (CI runs it).
bench-smoke: build
	cmake --build $(BUILD) --target benchmarks -j $(JOBS)
	./bench/run_all.sh --smoke $(BUILD)

# The prefix is compiled into the program (where it looks for DEVICE.INI), so a new PREFIX
# configures the build again; only one file is compiled anew. DESTDIR stages the tree elsewhere.
install: $(BUILD)/build.ninja
	@grep -qx 'CMAKE_INSTALL_PREFIX:PATH=$(PREFIX)' $(BUILD)/CMakeCache.txt || \
		cmake -S . -B $(BUILD) -G Ninja -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)
	DESTDIR=$(DESTDIR) cmake --install $(BUILD)

# Removes exactly what install put there, and the catalogue's folder once it is empty.
# bin/TOLMAK.INI is the settings file that earlier installed programs wrote beside themselves.
INSTALLED = bin/tolmak bin/reorder bin/vestra bin/TOLMAK.INI share/tolmak/DEVICE.INI \
	share/man/man1/tolmak.1 share/man/man1/reorder.1 share/man/man1/vestra.1 \
	share/bash-completion/completions/tolmak
uninstall:
	rm -f $(addprefix $(DESTDIR)$(PREFIX)/,$(INSTALLED))
	rmdir $(DESTDIR)$(PREFIX)/share/tolmak 2>/dev/null || true

# A Debian package of what install puts in place (packaging/), into $(BUILD)/. The package
# installs into /usr, so the build is configured for that prefix first, as install does.
deb: $(BUILD)/build.ninja
	@grep -qx 'CMAKE_INSTALL_PREFIX:PATH=/usr' $(BUILD)/CMakeCache.txt || \
		cmake -S . -B $(BUILD) -G Ninja -DCMAKE_INSTALL_PREFIX=/usr
	cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)
	rm -f $(BUILD)/tolmak_*.deb
	cd $(BUILD) && cpack -G DEB
	@if command -v lintian >/dev/null; then lintian $(BUILD)/tolmak_*.deb; fi

# The suite under AddressSanitizer and UndefinedBehaviorSanitizer (any report fails the test).
$(ASAN_BUILD)/build.ninja:
	@./scripts/setup.sh
	@./scripts/setup_clang.sh
	cmake -S . -B $(ASAN_BUILD) $(SANITIZER_CMAKE) -DTOLMAK_SANITIZE=address,undefined

test-asan: $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# The suite under ThreadSanitizer.
$(TSAN_BUILD)/build.ninja:
	@./scripts/setup.sh
	@./scripts/setup_clang.sh
	cmake -S . -B $(TSAN_BUILD) $(SANITIZER_CMAKE) -DTOLMAK_SANITIZE=thread

test-tsan: $(TSAN_BUILD)/build.ninja
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  ctest --output-on-failure -j $(JOBS)

# The fuzz targets of fuzz/ (libFuzzer with ASan and UBSan).
$(FUZZ_BUILD)/build.ninja:
	@./scripts/setup.sh
	@./scripts/setup_clang.sh
	cmake -S . -B $(FUZZ_BUILD) $(SANITIZER_CMAKE) -DTOLMAK_FUZZ=ON

fuzz-build: $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) --target fuzz_targets -j $(JOBS)

fuzz: fuzz-build
	./fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(JOBS)

fuzz-smoke: fuzz-build
	./fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SMOKE_SECONDS) $(JOBS)

SOURCES = $(shell git ls-files --cached --others --exclude-standard '*.cpp' '*.h' 2>/dev/null || find platform link operations catalogue image shell_core fullscreen batch program tui sim tools tests bench fuzz -name '*.cpp' -o -name '*.h')

format:
	clang-format -i $(SOURCES)

# Fails on any source file that clang-format would change.
format-check:
	@clang-format --dry-run -Werror $(SOURCES) && echo "clang-format: every source file is formatted"

# Fails on a function harder to follow than the tree allows (clang-tidy's cognitive complexity
# above 25, but for the few written down in the script with their figures).
complexity: $(BUILD)/build.ninja
	./scripts/check_complexity.py $(BUILD) --jobs $(JOBS)

clean:
	@keep=$$(mktemp -d); \
	for f in $(KEEP); do [ -f $(BUILD)/$$f ] && cp -p $(BUILD)/$$f $$keep/; done; \
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD); \
	if [ -n "$$(ls -A $$keep)" ]; then mkdir -p $(BUILD) && cp -p $$keep/* $(BUILD)/ && \
	  echo "kept $(KEEP) in $(BUILD)/"; fi; \
	rm -rf $$keep
