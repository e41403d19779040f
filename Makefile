# Entry points: `make` builds, `make test` builds and runs every test, `make run` starts Vantrel.
# `make test SAN=1` uses a separate AddressSanitizer/UBSan build; `make test-reliability` builds
# and runs only the kill loop and the command storm.
# `make fuzz` builds the libFuzzer targets with clang in build-fuzz/ and runs each for
# FUZZ_SECONDS (two at a time); `make soak` runs the kill loop's 2,000 rounds.

# `make test VANTREL_CHECK_INCLUDES=1` builds in build-alone/ with every test file compiled alone
# rather than in a unit with its neighbours, so a file that leans on a neighbour's include fails
# to compile; the weekly CI job (.ci/weekly) runs it. The product's files always compile alone.
SAN ?= 0
VANTREL_CHECK_INCLUDES ?= 0
ifeq ($(SAN),1)
BUILD_DIR ?= build-san
CMAKE_FLAGS += -DVANTREL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
else ifeq ($(VANTREL_CHECK_INCLUDES),1)
BUILD_DIR ?= build-alone
else
BUILD_DIR ?= build
endif
ifeq ($(VANTREL_CHECK_INCLUDES),1)
CMAKE_FLAGS += -DVANTREL_TEST_UNITY_BATCH=0
endif
JOBS ?= $(shell nproc)
# Most tests wait on peers, servers, X and timers rather than compute, so the suite runs more
# tests at once than there are cores: TEST_JOBS_PER_CORE a core, at most 16 (more at once starts
# too many X servers and program windows together for their bounds, on any machine).
TEST_JOBS_PER_CORE ?= 4
TEST_JOBS ?= $(shell n=$$(( $$(nproc) * $(TEST_JOBS_PER_CORE) )); echo $$(( n > 16 ? 16 : n )))
# What each test took on two cores, so that a first run starts the long ones first (ctest keeps
# its own figures in the build folder after that; refresh this file from a whole run's
# Testing/Temporary/CTestCostData.txt when the long tests change).
TEST_COSTS := scripts/test-costs.txt

FUZZ_SECONDS ?= 30

.PHONY: all deps configure build test test-reliability run bench fuzz soak format format-check clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@mkdir -p $(BUILD_DIR)/Testing/Temporary
	@[ -f $(BUILD_DIR)/Testing/Temporary/CTestCostData.txt ] || \
	  cp $(TEST_COSTS) $(BUILD_DIR)/Testing/Temporary/CTestCostData.txt
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(TEST_JOBS)

# The kill loop, the full disk and the command storm alone; CI runs them with SAN=1.
test-reliability: configure
	@cmake --build $(BUILD_DIR) --target vt_reliability_kill_test vt_reliability_storm_test -j $(JOBS)
	@cd $(BUILD_DIR)/core/tests/reliability && ctest --output-on-failure -j $(JOBS)

run: build
	@if [ -x $(BUILD_DIR)/stage/vantrel ]; then \
	  exec $(BUILD_DIR)/stage/vantrel; \
	else \
	  echo "The host program is not built yet: $(BUILD_DIR)/stage/vantrel is missing."; exit 1; \
	fi

bench: deps
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)

fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVANTREL_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@cmake --build build-fuzz --target fuzz_all -j $(JOBS)
	@bash fuzz/run.sh build-fuzz $(FUZZ_SECONDS) 2

# Builds only the soak program and what it links in build-bench/.
soak: deps
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_BENCH=ON >/dev/null
	@cmake --build build-bench --target bench_kill_soak -j $(JOBS)
	@build-bench/bench/kill_soak 2000

format:
	@git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format -i

# Fails, listing each deviation, when a tracked source file differs from the root .clang-format.
format-check:
	@git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format --dry-run --Werror

clean:
	@rm -rf build build-san build-alone build-bench build-fuzz
