#!/usr/bin/env bash
# Builds and runs the whole test suite in every build that checks it:
#   release   the suite, the 300 MB input (ctest label "large"), the
#             PostgreSQL extension and the MariaDB module on servers of
#             their own (labels "postgresql" and "mariadb"), and the
#             packages of scripts/package.sh installed, used and purged
#             (label "package") included
#   asan      AddressSanitizer + UndefinedBehaviorSanitizer
#   tsan      ThreadSanitizer
#   valgrind  every test under valgrind memcheck: any error or leak fails
# and then runs the libFuzzer target for FUZZ_SECONDS (default 60) seconds.
# The checker builds leave out the large input, which would take them long,
# and the PostgreSQL, MariaDB and package tests: a sanitized module cannot
# load into the server, and the packages hold the release build's code.
# The DuckDB extension's tests (label "duckdb") run in a client of the
# project's own, so release, asan and valgrind run them; tsan leaves them
# out, as it reports races inside libduckdb.so, whose synchronization it
# cannot see.
source "$(dirname "$0")/lib/steps.sh"
cd "$(dirname "$0")/.."

# DuckDB for its extension's tests, GoogleTest, clang and libFuzzer for the
# fuzz target, valgrind for the memcheck run, Ninja for the SDK example's
# build with it, the PostgreSQL server and its headers for the extension,
# the MariaDB server, its UDF headers, Spider, the client and mysqltest for
# the module; what scripts/package.sh needs for the packages.
scripts/setup.sh --duckdb libgtest-dev clang libclang-rt-14-dev valgrind \
  ninja-build postgresql-15 \
  postgresql-server-dev-15 mariadb-server libmariadbd-dev \
  mariadb-plugin-spider mariadb-client mariadb-test dpkg-dev file help2man \
  lintian
jobs=${JOBS:-$(nproc)}

build() {
  cmake --preset "$1"
  cmake --build --preset "$1" -j "$jobs"
}

for preset in release asan tsan; do
  build "$preset"
  ctest --preset "$preset" -j "$jobs"
done

# nouserintercepts: a test program's own operator new (sqlite_api_test's,
# which fails on request) stays in use; its malloc and free are still
# checked.
build valgrind
ctest --test-dir build/valgrind -j "$jobs" --output-on-failure \
  -LE 'large|postgresql|mariadb|package' \
  -T memcheck --overwrite MemoryCheckCommand="$(command -v valgrind)" \
  --overwrite MemoryCheckCommandOptions="--leak-check=full --error-exitcode=1 \
--soname-synonyms=somalloc=nouserintercepts"

# The build writes the seeds, the case tables' rows, into build/fuzz/fuzz/seeds;
# fuzz/regressions holds inputs that once failed. New finds go to
# build/fuzz-corpus.
build fuzz
mkdir -p build/fuzz-corpus build/fuzz-artifacts
build/fuzz/fuzz/json_array_sort_fuzzer -max_total_time="${FUZZ_SECONDS:-60}" \
  -timeout=60 -print_final_stats=1 -dict=fuzz/json.dict \
  -artifact_prefix=build/fuzz-artifacts/ build/fuzz-corpus \
  build/fuzz/fuzz/seeds fuzz/regressions
