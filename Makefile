# The two commands of the README. Each installs what is missing, builds, then
# runs the browser (`make run`) or the whole test suite (`make test`).
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: setup build run test test-asan test-tsan fuzz bench soak crash-run package package-check clean

setup:
	@bash scripts/setup.sh

build: setup
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run.sh $(BUILD)

test: build
	@bash scripts/test.sh $(BUILD)

# The core's unit tests once more under AddressSanitizer and UBSan.
test-asan: setup
	@cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=Debug -DTOVRA_SANITIZE=ON -DTOVRA_WITH_QT=OFF -DTOVRA_BENCH=OFF >/dev/null
	@cmake --build $(BUILD)-asan -j $(JOBS)
	@cd $(BUILD)-asan && ctest --output-on-failure -j $(JOBS) -LE "e2e|pages"

# The tests that run the list-refresh, monitor and scripted-run threads
# against the loop, under ThreadSanitizer (the launch tests start the headless
# program, built with it too). A report fails the run.
test-tsan: setup
	@cmake -S . -B $(BUILD)-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVRA_TSAN=ON -DTOVRA_WITH_QT=OFF -DTOVRA_BENCH=OFF >/dev/null
	@cmake --build $(BUILD)-tsan -j $(JOBS) --target blocker_tests app_tests launch_tests platform_tests platform_linux_tests tovra
	@mkdir -p $(BUILD)-tsan/test-tmp
	@cd $(BUILD)-tsan && export TOVRA_TEST_TMP=$$PWD/test-tmp TSAN_OPTIONS="halt_on_error=1 exitcode=66" && \
	  tests/blocker/blocker_tests --gtest_brief=1 --gtest_filter='ListsTest.*:RefreshTest.*' && \
	  tests/app/app_tests --gtest_brief=1 && tests/launch/launch_tests --gtest_brief=1 && \
	  tests/platform/platform_tests --gtest_brief=1 && tests/platform/linux/platform_linux_tests --gtest_brief=1
	@bash scripts/tsan_scripted.sh $(BUILD)-tsan

# Every fuzz target under libFuzzer for FUZZ_SECONDS each (clang, a third
# build directory); CI runs them briefly.
FUZZ_SECONDS ?= 60
fuzz: setup
	@bash scripts/fuzz.sh $(BUILD)-fuzz $(FUZZ_SECONDS)

# The crash-consistency test with 1 000 kills of the real browser.
CRASH_ITERATIONS ?= 1000
crash-run: build
	@bash scripts/crash_run.sh $(BUILD) $(CRASH_ITERATIONS)

bench: build
	@bash scripts/bench.sh $(BUILD)

# About 20 minutes of tabs opened, navigated and closed in the real window,
# with the browser's private memory and descriptors every 100 pages
# (SOAK_MINUTES sets the length, SOAK_EVERY the pages between samples).
soak: build
	@mkdir -p $(BUILD)/test-tmp
	@cd $(BUILD) && TOVRA_TEST_TMP=$$PWD/test-tmp soak/soak_run

# Debian's usual hardening for what goes into the package.
PACKAGE_HARDENING ?= -D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection -fcf-protection

# The Debian package tovra_<version>_<arch>.deb, from a Release tree of its
# own (only the program is built there), left in $(BUILD)-release.
package: setup
	@cmake -S . -B $(BUILD)-release -DCMAKE_BUILD_TYPE=Release -DTOVRA_BENCH=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
	  -DCMAKE_CXX_FLAGS="$(PACKAGE_HARDENING)" -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro,-z,now" >/dev/null
	@cmake --build $(BUILD)-release -j $(JOBS) --target tovra tovra_package_files
	@cd $(BUILD)-release && cpack -G DEB >/dev/null && ls -1 $$PWD/tovra_*.deb

# Installs the package on this machine, runs it once under Xvfb and purges it
# again (needs root or sudo; says so and skips otherwise).
package-check: package
	@bash scripts/package_check.sh $(BUILD)-release

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-tsan $(BUILD)-fuzz $(BUILD)-release
