#!/usr/bin/env bash
# The one test command: installs what is missing, checks the layers and the
# format, builds the native, win64, win32 and fuzz presets, runs the native
# suite (ASan+UBSan), builds the tsan preset and runs the tests labelled
# threaded under ThreadSanitizer (any report fails), runs the win64 suite under
# wine64 and the win32 suite under wine32 (each in its own Xvfb with a null
# sound device; win32 only where this machine runs 32-bit programs), then the
# paced sound tests of each alone, after both suites have ended, checks
# the win32 exports, runs every fuzz target briefly over its seeds, and prints
# the summary.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
# Fuzzing gets a total budget shared by the targets (each at least 5 s and at
# most 15 s unless FUZZ_SECONDS fixes it).
FUZZ_BUDGET=${FUZZ_BUDGET:-180}
status=0
summary=()
note() { summary+=("$*"); echo "== $*"; }
phase() { summary+=("-- $1 done at $((SECONDS / 60))m$((SECONDS % 60))s"); }
fail() { status=1; note "FAILED: $*"; }

tools/setup.sh || { echo "setup failed"; exit 1; }

# The layers of src/: no include from a higher layer, no cycle between folders.
if tools/check_layers.sh; then note "layers: kept"; else fail "layer check"; fi
# Every C and C++ file as the repository's .clang-format lays it out.
if tools/check_format.sh >/dev/null; then note "format: kept"; else tools/check_format.sh | tail -20; fail "format check"; fi

# The Windows builds draw the player's logo with a build-machine tool; the
# win32 build takes the one the win64 build made.
logo_tool=$top/build/win64/logo-tool/tools/logo/make_logo
for preset in native win64 win32 fuzz; do
  extra=()
  if [ "$preset" = win32 ] && [ -x "$logo_tool" ]; then extra=(-DVEXA_LOGO_TOOL="$logo_tool"); fi
  if ! cmake --preset "$preset" "${extra[@]}" >/dev/null; then fail "configure $preset"; continue; fi
  if ! cmake --build --preset "$preset"; then fail "build $preset"; fi
done

count_cases() {  # number of test cases in the JUnit reports of a build
  local dir="$1/test-reports"
  [ -d "$dir" ] || { echo 0; return; }
  cat "$dir"/*.xml 2>/dev/null | grep -o '<testcase ' | wc -l
}

phase "builds"

# Native suite.
rm -f build/native/test-reports/*.xml
if ctest --preset native; then note "native: ctest passed ($(count_cases build/native) gtest cases)";
else fail "native ctest"; fi

phase "native suite"

# Threaded code under ThreadSanitizer: the preset builds only the threaded
# tests; halt_on_error makes any report fail its test.
if cmake --preset tsan >/dev/null && cmake --build --preset tsan; then
  rm -f build/tsan/test-reports/*.xml
  if TSAN_OPTIONS=halt_on_error=1 ctest --preset tsan; then
    note "tsan: ctest passed, no ThreadSanitizer report ($(count_cases build/tsan) gtest cases)"
  else fail "tsan ctest"; fi
else fail "build tsan"; fi

phase "tsan build and suite"

# The win64 suite under wine64 and, where this machine's kernel runs 32-bit
# programs at all (some refuse them: "Exec format error"; starting the 32-bit
# loader once tells), the win32 suite under wine32 beside it: each has its
# own prefix and display (tools/wine_ctest.sh), and both spend most of their
# time waiting on windows, so together they take little longer than one.
# The tests labelled paced (a sound device that plays in real time) are left
# out of both: they run after both suites have ended, one at a time, as such
# a device underruns when other tests take its processors.
win32_log=$(mktemp /tmp/vexa-win32-suite.XXXXXX)
win32_pid=""
wine_builds=(win64)
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  tools/wine_ctest.sh win32 -LE paced >"$win32_log" 2>&1 &
  win32_pid=$!
  wine_builds+=(win32)
fi
if tools/wine_ctest.sh win64 -LE paced; then note "win64: ctest passed under wine64 ($(count_cases build/win64) gtest cases)";
else fail "win64 ctest under wine64"; fi
if [ -n "$win32_pid" ]; then
  wait "$win32_pid"; win32_rc=$?
  echo "== the win32 suite's output"
  cat "$win32_log"
  if [ $win32_rc = 0 ]; then note "win32: ctest passed under wine32 ($(count_cases build/win32) gtest cases)";
  else fail "win32 ctest under wine32"; fi
else
  note "win32 suite: not run, this machine runs no 32-bit programs"
fi
rm -f "$win32_log"
for build in "${wine_builds[@]}"; do
  if tools/wine_ctest.sh "$build" -L paced -j 1; then note "$build: paced tests passed, run alone";
  else fail "$build paced tests"; fi
done

phase "win64 and win32 suites"

# Exports and record layouts of the shipped i686 build.
if tools/check_exports.sh build/win32; then note "win32: export tables checked";
else fail "win32 export check"; fi

# Fuzz targets, briefly, over their seeds.
targets=(build/fuzz/fuzz/fuzz_*)
if [ -z "${FUZZ_SECONDS:-}" ]; then
  FUZZ_SECONDS=$(( FUZZ_BUDGET / (${#targets[@]} > 0 ? ${#targets[@]} : 1) ))
  [ "$FUZZ_SECONDS" -lt 5 ] && FUZZ_SECONDS=5
  [ "$FUZZ_SECONDS" -gt 15 ] && FUZZ_SECONDS=15
fi
for exe in "${targets[@]}"; do
  [ -x "$exe" ] || continue
  name=${exe##*/fuzz_}
  seeds="fuzz/seeds/$name"; corpus=$(mktemp -d)
  args=("$corpus"); [ -d "$seeds" ] && args+=("$seeds")
  # No single allocation past the bound a hostile file may make the readers
  # ask (the hostile-input tables' 256 MiB): a request past it is a reader
  # trusting a size the file states.
  malloc_limit=256
  if UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 "$exe" -max_total_time="$FUZZ_SECONDS" -rss_limit_mb=4096 -malloc_limit_mb="$malloc_limit" -timeout=20 -artifact_prefix="$corpus/" "${args[@]}" >"$corpus.log" 2>&1; then
    note "fuzz $name: $(grep -o 'Done [0-9]* runs' "$corpus.log" | tail -1)"
  else
    tail -40 "$corpus.log"; fail "fuzz $name"
  fi
  rm -rf "$corpus" "$corpus.log"
done

phase "fuzzing"

echo
echo "==================== summary ===================="
printf '%s\n' "${summary[@]}"
[ $status = 0 ] && echo "ALL PASSED" || echo "SOME FAILED"
exit $status
