#!/usr/bin/env bash
# Installs what is missing, builds TALLIVER with warnings as errors and runs
# every test twice: plainly and under AddressSanitizer with
# UndefinedBehaviorSanitizer; then a short run of each fuzzer.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/deps.sh"
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
need_packages "${BROWSER_PACKAGES[@]}" ||
    echo "No browser to be had: the site's browser test will be skipped" >&2
jobs=$(nproc)
export LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC

echo "== style (clang-format)"
# One style for every source file: a file that drifts from .clang-format fails
# here, so two styles cannot grow back.
(cd "$top" && find entry archives store dialogs console settings shell inventory reports export format find commands changes site platform tests bench fuzz \
    -name '*.cpp' -o -name '*.h' | sort | xargs clang-format --dry-run --Werror)

run_suite() {  # name, extra cmake args...
    local name=$1; shift
    local build="$top/build/$name"
    cmake -S "$top" -B "$build" -G Ninja -DTALLIVER_WERROR=ON "$@" >/dev/null
    ninja -C "$build"
    (cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 600)
}

echo "== release build as start.sh makes it (warnings as errors)"
# -O3 sees warnings the test builds do not (g++'s false -Wrestrict in string
# concatenation); a user's first start must build without one.
release_check="$top/build/release-check"
cmake -S "$top" -B "$release_check" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALLIVER_TESTS=OFF \
    -DTALLIVER_BENCH=OFF -DTALLIVER_WERROR=ON >/dev/null
ninja -C "$release_check" talliver

echo "== plain build and tests"
run_suite plain -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_suite sanitize -DCMAKE_BUILD_TYPE=Debug -DTALLIVER_SANITIZE=ON -DTALLIVER_BENCH=OFF

if ls "$top"/fuzz/*.cpp >/dev/null 2>&1; then
    echo "== fuzzers (brief)"
    fbuild="$top/build/fuzz"
    CXX=clang++ CC=clang cmake -S "$top" -B "$fbuild" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTALLIVER_FUZZ=ON -DTALLIVER_TESTS=OFF -DTALLIVER_BENCH=OFF -DTALLIVER_SANITIZE=ON >/dev/null
    ninja -C "$fbuild"
    mkdir -p "$fbuild/artifacts"
    for src in "$top"/fuzz/*.cpp; do
        name=$(basename "$src" .cpp)
        corpus="$top/fuzz/corpus/$name"
        work=$(mktemp -d)
        log="$fbuild/artifacts/$name.log"
        [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
        # A crash or a leak fails the stage; its input stays in build/fuzz/artifacts.
        if ! "$fbuild/fuzz/$name" -max_total_time="${FUZZ_SECONDS:-20}" -rss_limit_mb=2048 \
                -artifact_prefix="$fbuild/artifacts/$name-" "$work" >"$log" 2>&1; then
            tail -n 40 "$log"
            rm -rf "$work"
            echo "Fuzzer $name failed: see $log" >&2
            exit 1
        fi
        rm -rf "$work"
        # One line a target: the edges the build instrumented and the final
        # coverage, so that a build that loses the library's instrumentation
        # shows in its figures.
        edges=$(sed -n 's/^INFO: Loaded 1 modules *(\([0-9]*\) inline 8-bit counters.*/\1/p' "$log" | head -n 1)
        final=$(grep -E '^#[0-9]+' "$log" | grep 'cov:' | tail -n 1 |
            sed -n 's/.*\(cov: [0-9]* ft: [0-9]*\).*/\1/p')
        printf -- '-- %-22s %6s edges instrumented, final %s\n' "$name" "${edges:-?}" "${final:-no coverage}"
    done
fi
echo "All test stages passed."
