#!/usr/bin/env bash
# Benchmark (not a test): the start-up of vorstal linked dynamically and
# statically (MBR_STATIC), each saving the MBR of the same image, beside
# `dd bs=512 count=1` (also with conv=fsync, since a save of vorstal reaches the
# disk before it ends), and each writing only its usage text (the start-up
# alone). Prints the medians and their ratios (medians: the machine may be shared).
#   scripts/bench-startup.sh
# Builds vorstal in Release both ways into build-bench/dynamic and
# build-bench/static (only that target; MBR_JOBS limits the parallelism).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${MBR_JOBS:-$(nproc)}
for kind in dynamic static; do
  static=OFF
  [ $kind = static ] && static=ON
  cmake -S . -B "build-bench/$kind" -DCMAKE_BUILD_TYPE=Release -DMBR_GUI=OFF -DMBR_WERROR=OFF \
    -DMBR_STATIC=$static >/dev/null
  cmake --build "build-bench/$kind" -j"$jobs" --target vorstal >/dev/null
done
dynamic=$PWD/build-bench/dynamic/bin/vorstal
static=$PWD/build-bench/static/bin/vorstal
echo "dynamic: $(ldd "$dynamic" | wc -l) entries in ldd; static: $(ldd "$static" 2>&1 | tr -d '\t')"

. scripts/bench-sample.sh

hyperfine --style basic --warmup 50 --min-runs 500 -N --export-csv times.csv \
  -n static "$static disk0" \
  -n dynamic "$dynamic disk0" \
  -n dd "dd if=disk.img of=dd.bin bs=512 count=1 status=none" \
  -n dd-fsync "dd if=disk.img of=dd.bin bs=512 count=1 conv=fsync status=none" \
  -n static-usage "$static /?" \
  -n dynamic-usage "$dynamic /?"

echo
# Columns of hyperfine's CSV: command, mean, stddev, median, ...
awk -F, 'NR > 1 { t[$1] = $4 * 1000 }
  END {
    printf "median ms: static vorstal %.3f, dynamic vorstal %.3f, dd %.3f, dd conv=fsync %.3f\n",
      t["static"], t["dynamic"], t["dd"], t["dd-fsync"]
    printf "median ms of the usage text alone: static %.3f, dynamic %.3f\n", t["static-usage"], t["dynamic-usage"]
    printf "dynamic vorstal / dd:               %.2f\n", t["dynamic"] / t["dd"]
    printf "static vorstal / dd:                %.2f\n", t["static"] / t["dd"]
    printf "dynamic vorstal / dd conv=fsync:    %.2f\n", t["dynamic"] / t["dd-fsync"]
    printf "static vorstal / dd conv=fsync:     %.2f\n", t["static"] / t["dd-fsync"]
    printf "dynamic / static vorstal (save):    %.2f\n", t["dynamic"] / t["static"]
    printf "dynamic / static vorstal (usage):   %.2f\n", t["dynamic-usage"] / t["static-usage"]
  }' times.csv
