# The two commands of the README: `make run` and `make test`. `make` builds everything.
BUILD ?= build
JOBS ?= $(shell nproc)
# What the program needs to run: itself, DEVICE.INI beside it and the two tools.
RUN_TARGETS = tolmak device_catalogue reorder vestra
# The user's settings (the wiring, ProgDelay) lie beside the program and outlive `make clean`.
KEEP = TOLMAK.INI

.PHONY: all build run test format format-check clean bench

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

SOURCES = $(shell git ls-files --cached --others --exclude-standard '*.cpp' '*.h' 2>/dev/null || find platform link operations catalogue image shell tui sim tools tests bench -name '*.cpp' -o -name '*.h')

format:
	clang-format -i $(SOURCES)

# Fails on any source file that clang-format would change.
format-check:
	@clang-format --dry-run -Werror $(SOURCES) && echo "clang-format: every source file is formatted"

clean:
	@keep=$$(mktemp -d); \
	for f in $(KEEP); do [ -f $(BUILD)/$$f ] && cp -p $(BUILD)/$$f $$keep/; done; \
	rm -rf $(BUILD); \
	if [ -n "$$(ls -A $$keep)" ]; then mkdir -p $(BUILD) && cp -p $$keep/* $(BUILD)/ && \
	  echo "kept $(KEEP) in $(BUILD)/"; fi; \
	rm -rf $$keep
