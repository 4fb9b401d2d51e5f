# The two commands of the README: `make run` and `make test`. `make` builds everything.
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all build run test format format-check clean bench install uninstall

all: build

$(BUILD)/build.ninja:
	@./scripts/setup.sh
	cmake -S . -B $(BUILD) -G Ninja

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/tolmak $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The prefix is compiled into the program (where it looks for DEVICE.INI), so a new PREFIX
# configures the build again; only one file is compiled anew. DESTDIR stages the tree elsewhere.
install: $(BUILD)/build.ninja
	@grep -qx 'CMAKE_INSTALL_PREFIX:PATH=$(PREFIX)' $(BUILD)/CMakeCache.txt || \
		cmake -S . -B $(BUILD) -G Ninja -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j $(JOBS)
	DESTDIR=$(DESTDIR) cmake --install $(BUILD)

# Removes exactly what install put there, and the catalogue's folder once it is empty.
INSTALLED = bin/tolmak bin/reorder bin/vestra share/tolmak/DEVICE.INI \
	share/man/man1/tolmak.1 share/man/man1/reorder.1 share/man/man1/vestra.1
uninstall:
	rm -f $(addprefix $(DESTDIR)$(PREFIX)/,$(INSTALLED))
	rmdir $(DESTDIR)$(PREFIX)/share/tolmak 2>/dev/null || true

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
	rm -rf $(BUILD)
