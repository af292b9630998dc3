# Entry points for people and CI. Every target installs what it needs first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
PKG_BUILD ?= build-pkg
WIN_BUILD ?= build-windows
FUZZ_SECONDS ?= 20
JOBS ?= $(shell nproc)

.PHONY: windows-deps windows windows-test windows-package windows-installer deps build test desktop-test system-test shells-test run asan fuzz check format format-check clean package package-test bench

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory desktop-test
	$(MAKE) --no-print-directory system-test

# The real window on Xvfb with openbox and trayer, driven through XTest.
desktop-test: build
	tests/desktop/run.sh $(BUILD)

# Per-application profiles on real GNOME Shell and KWin, headless; installs
# the shells first. A shell that cannot start here is skipped with the reason.
shells-test: build
	tests/shells/install-deps.sh
	tests/shells/run.sh $(BUILD) || [ $$? -eq 77 ]

# The real kernel HID stack (uhid, hidraw, uinput, evdev) in a qemu guest.
system-test: build
	tests/system/run-in-vm.sh $(BUILD) $(CURDIR)/tests/system/guest-test.sh .

# The Debian package, from its own build folder installed under /usr.
# The distribution's hardening flags (all of them), no -Werror and no tests; MAINTAINER="Name
# <address>" sets the Maintainer field (default: git's user.name and user.email).
package: deps
	eval "$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"; \
	cmake -S . -B $(PKG_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
		-DCMAKE_CXX_FLAGS="$$CPPFLAGS $$CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$$LDFLAGS" \
		-DPELORIX_WERROR=OFF -DPELORIX_BUILD_TESTS=OFF $(if $(MAINTAINER),-DPELORIX_MAINTAINER="$(MAINTAINER)")
	cmake --build $(PKG_BUILD) -j $(JOBS)
	cd $(PKG_BUILD) && cpack -G DEB

# Installs the package on this machine (root), runs it once, removes it.
package-test: package
	timeout 900 tests/package/check-install.sh $(PKG_BUILD)

# The window needs a display: said before anything is installed or built.
ifneq ($(filter run,$(MAKECMDGOALS)),)
ifeq ($(strip $(DISPLAY)$(WAYLAND_DISPLAY)),)
$(error No display for Pelorix's window: start it from a desktop session, or try `xvfb-run make run`)
endif
endif

# Configures once (a later build reconfigures by itself when a CMake file
# changed) and builds only what it starts. VERBOSE=1 shows the reports the
# virtual mouse receives and the driver's own diagnostics.
RUN_TARGETS = pelorix pelorix-virtual-mouse program_data skin_pictures
run: deps
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	@cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)
	@scripts/run.sh $(if $(VERBOSE),--verbose) $(BUILD)

# Every benchmark, each against its reference in the same rounds (a few minutes).
BENCH_ROUNDS ?= 5
BENCH_IDLE_SECONDS ?= 5
bench: build
	$(BUILD)/bench/idle_bench $(BENCH_ROUNDS) $(BENCH_IDLE_SECONDS)
	@# On a display server when there is one to start, so repaints reach a screen.
	if [ -z "$$DISPLAY" ] && command -v xvfb-run >/dev/null; then \
		xvfb-run -a $(BUILD)/bench/gui_bench $(BENCH_ROUNDS) $(BENCH_IDLE_SECONDS); \
	else $(BUILD)/bench/gui_bench $(BENCH_ROUNDS) $(BENCH_IDLE_SECONDS); fi
	$(BUILD)/bench/report_path_bench $(BENCH_ROUNDS) 200 500
	@# The window among the drivers runs on a display server too when there is one to start.
	if [ -z "$$DISPLAY" ] && command -v xvfb-run >/dev/null; then \
		xvfb-run -a $(BUILD)/bench/press_bench $(BENCH_ROUNDS) 100; \
	else $(BUILD)/bench/press_bench $(BENCH_ROUNDS) 100; fi
	$(BUILD)/bench/file_load_bench $(BENCH_ROUNDS) 20

asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELORIX_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELORIX_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	scripts/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Windows, cross-built with mingw-w64 (cmake/windows.cmake); tested under wine
# against the Linux build's virtual mouse. ccache keys on paths relative to the
# source tree, so a fresh clone elsewhere still hits.
WIN_ENV = CCACHE_BASEDIR=$(CURDIR) CCACHE_NOHASHDIR=1
windows-deps:
	@scripts/install-windows-deps.sh

windows: windows-deps
	$(WIN_ENV) cmake -S . -B $(WIN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
	$(WIN_ENV) cmake --build $(WIN_BUILD) -j $(JOBS) --target pelorixctl pelorix key-hook-probe program_data

# The Linux side: the virtual mouse, pelorixctl, and for the window the skin
# pictures and the frame comparison.
windows-test: windows deps
	$(WIN_ENV) cmake --build $(WIN_BUILD) -j $(JOBS) --target windows_tests
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) --target pelorix-virtual-mouse pelorixctl \
		pelorix-frame-compare skin_pictures
	timeout 1200 tests/windows/run-wine-tests.sh $(WIN_BUILD) $(BUILD)
	timeout 600 tests/windows/app-rules-test.sh $(WIN_BUILD) $(BUILD)
	timeout 900 tests/windows/window/window-test.sh $(WIN_BUILD) $(BUILD) $(WIN_BUILD)/window-test
	$(MAKE) --no-print-directory windows-package
	timeout 300 tests/windows/package-test.sh $(WIN_PACKAGE) $(BUILD) $(WIN_BUILD)/package-test
	$(MAKE) --no-print-directory windows-installer
	timeout 900 tests/windows/installer-test.sh $(WIN_BUILD) $(BUILD) $(WIN_INSTALLER) \
		$(WIN_BUILD)/installer-test

# The installer (.msi, per user, no administrator rights), built with wixl; its
# skin pictures come from the Linux build, which draws them with a host tool.
PELORIX_VERSION = $(shell awk '/^project/ {print $$3; exit}' CMakeLists.txt)
WIN_INSTALLER = $(WIN_BUILD)/pelorix-$(PELORIX_VERSION)-windows-x64.msi
windows-installer: windows deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) --target program_data skin_pictures
	scripts/build-windows-installer.sh $(WIN_BUILD) $(BUILD) $(PELORIX_VERSION)

# The portable zip: both programs and their data, the skin pictures from the
# Linux build, as the installer's.
WIN_PACKAGE = $(WIN_BUILD)/pelorix-$(PELORIX_VERSION)-windows-x64.zip
windows-package: windows deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) --target program_data skin_pictures
	scripts/build-windows-package.sh $(WIN_BUILD) $(BUILD) $(PELORIX_VERSION)

check: test asan fuzz

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(PKG_BUILD) $(WIN_BUILD)

format-check:
	@out=$$(git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run 2>&1); \
	if [ -n "$$out" ]; then echo "$$out" | head -40; echo "Run 'make format'."; exit 1; fi
