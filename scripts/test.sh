#!/usr/bin/env bash
# The test command: set-up, build, every test with CTest; then the whole suite
# again (widget tests offscreen, the smoke test under Xvfb) under
# AddressSanitizer + UndefinedBehaviorSanitizer, with short bounded fuzz runs;
# last, the build without Qt and its tests.
# Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
# MBR_JOBS may lower the parallelism on a shared machine.
jobs=${MBR_JOBS:-$(nproc)}
# The tests' time bounds only catch hangs; CI may run on a busy machine, so
# they are stretched here (MBR_TEST_TIME_FACTOR, read by the build's CTest
# limits and by the tests themselves).
export MBR_TEST_TIME_FACTOR=${MBR_TEST_TIME_FACTOR:-3}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# Runs one build's tests; its CTest output and a JUnit report (each test's
# name, verdict and output) are kept for the closing summary.
run_ctest() {
  local dir=$1
  set +e
  ctest --test-dir "$dir" -j"$jobs" --output-on-failure --output-junit "$logs/$dir.xml" 2>&1 | tee "$logs/$dir.log"
  local rc=${PIPESTATUS[0]}
  set -e
  return "$rc"
}

# The tests of a build that failed: each name with the last lines of its output.
print_failures() {
  local dir=$1
  [ -f "$logs/$dir.xml" ] || return 0
  python3 - "$dir" "$logs/$dir.xml" <<'PY'
import sys
import xml.etree.ElementTree as ET

build, report = sys.argv[1], sys.argv[2]
try:
    cases = ET.parse(report).getroot().iter("testcase")
except ET.ParseError as e:
    print(f"{build}: the JUnit report cannot be read ({e})")
    sys.exit(0)
for case in cases:
    if case.get("status") not in ("fail", "failed") and case.find("failure") is None:
        continue
    out = case.find("system-out")
    lines = (out.text or "").rstrip("\n").splitlines() if out is not None else []
    print(f"--- {build}: {case.get('name')} failed; its last lines:")
    for line in lines[-25:]:
        print(f"    {line}")
PY
}

status=0
# The build type is given, not taken from the cache: the demo builds the same
# folder in Release, and the tests always run on the build CI runs. The disk
# tools are linked statically there, as the demo and the package use them; the
# sanitizer build tests them linked dynamically.
cmake -S . -B build -DMBR_WERROR=ON -DCMAKE_BUILD_TYPE= -DMBR_STATIC=ON
cmake --build build -j"$jobs"
run_ctest build || status=1

CC=clang CXX=clang++ cmake -S . -B build-asan -DMBR_GUI=ON -DMBR_SANITIZE=ON -DMBR_FUZZ=ON -DMBR_WERROR=ON
cmake --build build-asan -j"$jobs"
run_ctest build-asan || status=1

# Everything but orvane also builds and passes without Qt: the core and the
# disk tools never need the window system.
cmake -S . -B build-nogui -DMBR_GUI=OFF -DMBR_WERROR=ON -DCMAKE_BUILD_TYPE=
cmake --build build-nogui -j"$jobs"
run_ctest build-nogui || status=1

echo
for dir in build build-asan build-nogui; do
  print_failures "$dir"
done
for dir in build build-asan build-nogui; do
  printf '%-12s ' "$dir:"
  grep -E 'tests passed|No tests were found' "$logs/$dir.log" | tail -n 1 || echo "no CTest summary"
done
exit $status
