#!/usr/bin/env bash
# Benchmark (not a test): how long orvane takes from its start until its first
# dialog shows, side by side with a bare Qt program that shows one window, and the
# peak memory of both. Runs inside Xvfb.
#   bench-orvane.sh [build folder]     (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
for tool in xvfb-run xdotool hyperfine /usr/bin/time c++ pkg-config; do
  command -v "$tool" >/dev/null || { echo "bench-orvane: $tool is missing (scripts/setup.sh)"; exit 1; }
done
[ -x "$build/bin/orvane" ] || { echo "bench-orvane: build orvane first ($build/bin/orvane)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The peer: a bare Qt Widgets program that shows a window and waits.
cat >"$work/peer.cpp" <<'CPP'
#include <QApplication>
#include <QWidget>
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget w;
  w.setWindowTitle("Peer window");
  w.resize(557, 468);
  w.show();
  return app.exec();
}
CPP
c++ -std=c++20 -O2 -fPIC "$work/peer.cpp" -o "$work/peer" $(pkg-config --cflags --libs Qt6Widgets)

# orvane runs from a copy of its folder, so no settings file lands in the build.
mkdir "$work/prog" "$work/home"
cp -a "$build/bin/orvane" "$build/bin/Default.mbr" "$work/prog/"

# Starts a program, waits until a window with the given title is visible, ends it.
cat >"$work/startup.sh" <<'SH'
#!/usr/bin/env bash
title=$1; shift
"$@" &
pid=$!
until xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do
  kill -0 "$pid" 2>/dev/null || exit 1
  sleep 0.005
done
kill "$pid"
wait "$pid" 2>/dev/null
exit 0
SH
chmod +x "$work/startup.sh"

cat >"$work/inner.sh" <<SH
#!/usr/bin/env bash
set -euo pipefail
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" LANG=C.UTF-8
hyperfine --warmup 3 --runs 20 --export-json "$work/times.json" \\
  -n orvane "$work/startup.sh 'Load MBR from file' $work/prog/orvane" \\
  -n bare-qt "$work/startup.sh 'Peer window' $work/peer"
for who in orvane peer; do
  if [ \$who = orvane ]; then prog="$work/prog/orvane"; title="Load MBR from file"; else prog="$work/peer"; title="Peer window"; fi
  /usr/bin/time -v -o "$work/mem-\$who.txt" "\$prog" &
  tpid=\$!
  until xdotool search --onlyvisible --name "\$title" >/dev/null 2>&1; do sleep 0.01; done
  sleep 0.3
  kill \$(pgrep -P \$tpid) 2>/dev/null || true   # the program that time started
  wait \$tpid 2>/dev/null || true
done
SH
chmod +x "$work/inner.sh"
xvfb-run -a -s "-screen 0 1024x768x24" "$work/inner.sh"

python3 - "$work" <<'PY'
import json, re, sys
work = sys.argv[1]
t = {r["command"]: r for r in json.load(open(f"{work}/times.json"))["results"]}
def rss(who):
    text = open(f"{work}/mem-{who}.txt").read()
    return int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1))
o, p = t["orvane"]["mean"], t["bare-qt"]["mean"]
print(f"start until the first window shows: orvane {o*1000:.1f} ms, bare Qt {p*1000:.1f} ms, ratio {o/p:.2f}")
ro, rp = rss("orvane"), rss("peer")
print(f"peak memory: orvane {ro/1024:.1f} MiB, bare Qt {rp/1024:.1f} MiB, ratio {ro/rp:.2f}")
PY
