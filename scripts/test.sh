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
# and then runs the libFuzzer target for FUZZ_SECONDS (default 60) seconds
# on every CPU. It says how long each build's phase took, and which were
# its ten slowest tests.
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
# ctest runs JOBS tests at once, by default one a CPU; a test that starts
# threads takes as many of those (its PROCESSORS) as it starts, so that the
# CPUs are not overloaded. Each test finishes within its time limit
# (TIMEOUT), or else within the presets' 300 s.
jobs=${JOBS:-$(nproc)}
limit=300
took=""

build() {
  cmake --preset "$1"
  cmake --build --preset "$1" -j "$jobs"
}

# report BUILD START: says how long the build's phase took since START (in
# bash's SECONDS) and which of its tests were the slowest.
report() {
  took+="  $1: $((SECONDS - $2)) s"$'\n'
  echo "$1: $((SECONDS - $2)) s; the ten slowest tests:"
  cmake -DDIR="build/$1" -DLOG="build/$1/ctest.log" -DLIMIT="$limit" \
    -P scripts/lib/slowest_tests.cmake
}

for preset in release asan tsan; do
  start=$SECONDS
  build "$preset"
  ctest --preset "$preset" -j "$jobs" | tee "build/$preset/ctest.log"
  report "$preset" "$start"
done

# nouserintercepts: a test program's own operator new (sqlite_api_test's,
# which fails on request) stays in use; its malloc and free are still
# checked.
start=$SECONDS
build valgrind
# -T takes the build directory from --test-dir, not from the preset.
ctest --preset valgrind --test-dir build/valgrind -j "$jobs" -T memcheck \
  --overwrite MemoryCheckCommand="$(command -v valgrind)" \
  --overwrite MemoryCheckCommandOptions="--leak-check=full --error-exitcode=1 \
--soname-synonyms=somalloc=nouserintercepts" | tee build/valgrind/ctest.log
report valgrind "$start"

# The build writes the seeds, the case tables' rows and the key sort's
# shapes, into build/fuzz/fuzz/seeds; fuzz/regressions holds inputs that once
# failed. They are replayed first, each once: the fork mode below merges
# them into the corpus, and in that merge an input that fails is only left
# out. Then FUZZ_JOBS workers, by default one a CPU up to 16 (each takes a few
# hundred MB), share what they find in build/fuzz-corpus, and all stop at
# FUZZ_SECONDS.
start=$SECONDS
build fuzz
mkdir -p build/fuzz-corpus build/fuzz-artifacts
fuzzer() {
  build/fuzz/fuzz/json_array_sort_fuzzer -timeout=60 -dict=fuzz/json.dict \
    -artifact_prefix=build/fuzz-artifacts/ "$@"
}
fuzzer -runs=0 build/fuzz/fuzz/seeds fuzz/regressions
fuzzer -fork="${FUZZ_JOBS:-$((jobs < 16 ? jobs : 16))}" \
  -max_total_time="${FUZZ_SECONDS:-60}" -print_final_stats=1 \
  build/fuzz-corpus build/fuzz/fuzz/seeds fuzz/regressions
took+="  fuzz: $((SECONDS - start)) s"
echo "test.sh: every build passed, on $(nproc) CPUs; each phase took:"
echo "$took"
