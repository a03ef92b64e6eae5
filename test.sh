#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the plain build, the
# same tests under AddressSanitizer and UndefinedBehaviorSanitizer, and a
# bounded libFuzzer run over the request reader.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

vokra_install "${VOKRA_BUILD_PACKAGES[@]}" "${VOKRA_TEST_PACKAGES[@]}"

vokra_start_xvfb
export VOKRA_REQUIRE_X=1 VOKRA_REQUIRE_MEDIA=1

run_tests() {
  local dir=$1
  # Tests that use the X server's pointer, or a browser, run one at a time.
  (cd "$dir" && ctest --output-on-failure -j2 -LE 'x11|browser' &&
    ctest --output-on-failure -j1 -L 'x11|browser' --no-tests=ignore)
}

echo "== Build and test"
vokra_build build
run_tests build

echo "== Build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Xlib and Qt keep a few allocations for the life of the process.
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp
vokra_build build-asan -DVOKRA_SANITIZE=ON
run_tests build-asan

echo "== Fuzz the request reader for ${VOKRA_FUZZ_SECONDS:=60} seconds"
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOKRA_FUZZ=ON \
  -DVOKRA_BUILD_APP=OFF -DVOKRA_BUILD_TESTS=OFF >/dev/null
cmake --build build-fuzz --target request_parser_fuzz
corpus=$(mktemp -d)
cp fuzz/corpus/* "$corpus"/
if ! ./build-fuzz/fuzz/request_parser_fuzz -max_total_time="$VOKRA_FUZZ_SECONDS" -timeout=10 \
    -artifact_prefix=build-fuzz/ "$corpus" >build-fuzz/fuzz.log 2>&1; then
  tail -n 60 build-fuzz/fuzz.log
  echo "The fuzzer found a failure; its input is in build-fuzz/ (crash-* or timeout-*)." >&2
  exit 1
fi
grep -E '^Done' build-fuzz/fuzz.log
rm -rf "$corpus"
echo "All test runs passed."
