#!/usr/bin/env bash
# Builds and runs the renderer benchmarks and the peer comparison in one go, then prints one
# table: per workload (ground tiles plus 34, 340 or 3400 quads) and per way of drawing it,
# the wall time per frame and its ratio to our renderer. Then the whole-frame benchmarks and
# a second table: the demo's frame per live explosions and accumulated scorches, the start-up
# to the first frame, and presentation through the Qt window. Numbers are from this one run.
# Then the recorder on virtual time: bursts of presses, about 300 explosions alive, and the
# peak memory of a long session. Last, the recorder on the real clock with about thirty
# explosions alive, and the targets.
#   bench/run.sh                 full run
#   MIN_TIME=0.05 bench/run.sh   shorter run (seconds per benchmark)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

scripts/ensure-packages.sh bench/packages.txt

build=build/bench
cmake --preset bench >/dev/null
cmake --build --preset bench -j2

min_time="${MIN_TIME:-0.5}"
out="$build/bench_peers.csv"
frames_out="$build/bench_frame.csv"
qt_out="$build/bench_present_qt.csv"
ratios_out="$build/bench_ratios.csv"

echo "== machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "== load average before the run: $(cut -d" " -f1-3 /proc/loadavg)"
echo "== bench_renderer"
"$build/bench/bench_renderer" --benchmark_min_time="$min_time"
echo "== bench_peers"
"$build/bench/bench_peers" --benchmark_min_time="$min_time" \
  --benchmark_out="$out" --benchmark_out_format=csv
echo "== peers_diff"
"$build/bench/peers_diff"

echo
echo "== ms per frame (wall time), ratio = peer time / our time"
awk -F, '
  NR == 1 || $1 !~ /^"BM_/ { next }
  {
    name = $1; gsub(/"/, "", name)
    split(name, part, "/")
    peer = substr(part[1], 4); quads = part[2]
    if ($9 == "true") { failed[peer] = 1; next }
    ms = $3
    if ($5 == "us") ms /= 1000; else if ($5 == "ns") ms /= 1e6; else if ($5 == "s") ms *= 1000
    if (quads == 0) limit[peer] = ms; else time[peer, quads] = ms
    if (!(peer in seen)) { seen[peer] = 1; order[++n] = peer }
  }
  END {
    printf "%-7s %-18s %12s %10s %14s\n", "quads", "peer", "ms/frame", "x ours", "x one thread"
    split("34 340 3400", sizes, " ")
    for (s = 1; s <= 3; ++s) {
      q = sizes[s]; ours = time["Ours", q]; one = time["OursOneThread", q]
      for (i = 1; i <= n; ++i) {
        p = order[i]
        if (p in failed) { printf "%-7s %-18s %12s\n", q, p, "n/a"; continue }
        t = (p in limit) ? limit[p] : time[p, q]
        printf "%-7s %-18s %12.3f %10.3f %14.3f\n", q, p, t, (ours > 0 ? t / ours : 0),
               (one > 0 ? t / one : 0)
      }
    }
  }' "$out"

# The ratios between our rows, measured again with the rows interleaved at random and
# repeated: a shared machine's cores change speed over seconds, which one pass after the
# other reads as a difference between the rows.
echo
echo "== ratios from interleaved runs (median of 8 repetitions each)"
"$build/bench/bench_peers" --benchmark_filter='^BM_(Ours|OursOneThread|CoveredOnce)/(340|3400)/' \
  --benchmark_min_time=0.2 --benchmark_repetitions=8 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_out="$ratios_out" \
  --benchmark_out_format=csv >/dev/null
awk -F, '
  $1 !~ /_median"$/ { next }
  {
    name = $1; gsub(/"/, "", name)
    split(name, part, "/")
    ms = $3
    if ($5 == "us") ms /= 1000; else if ($5 == "ns") ms /= 1e6; else if ($5 == "s") ms *= 1000
    time[substr(part[1], 4), part[2]] = ms
  }
  END {
    # The honest limit: every pixel the frame covers, with overdraw, read and written once.
    honest = time["CoveredOnce", 340]
    if (honest > 0)
      printf "340 quads against the honest limit (%.3f ms): %.2f times on two threads, %.2f on one (target: at most 2)\n",
             honest, time["Ours", 340] / honest, time["OursOneThread", 340] / honest
    for (q = 340; q <= 3400; q *= 10)
      if (time["Ours", q] > 0)
        printf "%d quads, two threads against one: %.3f ms against %.3f ms, %.2f times as fast%s\n", q,
               time["Ours", q], time["OursOneThread", q], time["OursOneThread", q] / time["Ours", q],
               (q == 3400 ? " (target: at least 1.7 with the second core idle)" : "")
  }' "$ratios_out"

echo
echo "== bench_frame"
"$build/bench/bench_frame" --benchmark_min_time="$min_time" \
  --benchmark_out="$frames_out" --benchmark_out_format=csv
echo "== bench_present_qt"
# Qt wants a private runtime folder; a temporary one keeps its warnings out of the output.
runtime_dir="$(mktemp -d)"
trap 'rm -rf "$runtime_dir"' EXIT
XDG_RUNTIME_DIR="$runtime_dir" QT_QPA_PLATFORM=offscreen "$build/bench/bench_present_qt" \
  --benchmark_min_time="$min_time" --benchmark_out="$qt_out" --benchmark_out_format=csv

echo
echo "== whole frames: ms per frame, wall time (CPU time), N live explosions over M scorches"
awk -F, '
  $1 == "name" { for (i = 1; i <= NF; ++i) { h = $i; gsub(/"/, "", h); column[h] = i }; next }
  $1 !~ /^"BM_/ { next }
  {
    name = $1; gsub(/"/, "", name)
    scale = 1
    if ($5 == "us") scale = 1e-3; else if ($5 == "ns") scale = 1e-6; else if ($5 == "s") scale = 1e3
    ms = $3 * scale; cms = $4 * scale
    if (name ~ /^BM_Frame\//) {
      split(name, part, "/"); n = substr(part[2], 3); m = substr(part[3], 3)
      frame[n, m] = ms; cpu[n, m] = cms; particles[n, m] = $(column["particles"])
    } else if (name ~ /^BM_FrameOneThread\//) {
      split(name, part, "/"); one[substr(part[2], 3)] = ms; onecpu[substr(part[2], 3)] = cms
    } else {
      sub(/\/real_time$/, "", name); other[name] = ms; othercpu[name] = cms
    }
  }
  END {
    split("0 1 10 30", ns, " "); split("0 1000 10000", ms_, " ")
    printf "%-4s", "N"
    for (j = 1; j <= 3; ++j) printf " %20s %9s", "M=" ms_[j], "particles"
    printf "\n"
    for (i = 1; i <= 4; ++i) {
      printf "%-4s", ns[i]
      for (j = 1; j <= 3; ++j) {
        k = ns[i] SUBSEP ms_[j]
        if (k in frame) printf " %9.3f (%8.3f) %9d", frame[k], cpu[k], particles[k]
        else printf " %20s %9s", "n/a", ""
      }
      printf "\n"
    }
    if (("0" SUBSEP "0") in frame && ("0" SUBSEP "10000") in frame && frame["0", "0"] > 0)
      printf "M=10000 / M=0 at N=0: %.2f (CPU time %.2f; target: at most 1.2)\n",
             frame["0", "10000"] / frame["0", "0"], cpu["0", "10000"] / cpu["0", "0"]
    for (n in one)
      printf "N=%s, M=10000: %.3f ms on two threads, %.3f ms (CPU %.3f) on one (targets at N=30: 1 and 1.5 ms)\n",
             n, frame[n, "10000"], one[n], onecpu[n]
    show("start-up to the first presented frame (headless)", "BM_StartUpToFirstFrame")
    show("Qt: PresentFrame alone", "BM_QtPresentFrame")
    show("Qt: PresentFrame and its repaint", "BM_QtPresentAndPaint")
    show("Qt: whole frame, N=1, M=0", "BM_QtFrame")
    if ("BM_QtPresentFrame" in other && "BM_QtPresentAndPaint" in other)
      printf "presentation: %.1f %% of the 1 ms frame budget, %.1f %% with its repaint (wall time; target: under 10 %%)\n",
             100 * other["BM_QtPresentFrame"], 100 * other["BM_QtPresentAndPaint"]
  }
  function show(what, key) {
    if (key in other) printf "%-50s %9.3f ms (%.3f)\n", what, other[key], othercpu[key]
    else printf "%-50s %10s\n", what, "n/a"
  }' "$frames_out" "$qt_out"

echo
# The recorder's frames on virtual time (16 ms each), timed on the real clock: one burst of
# presses in frame 100, a press in every frame (about 300 explosions alive), and a session
# of 3000 frames with a press every 10 for the peak memory. Each script runs three times;
# the row is the run with the median p99.
echo "== the recorder on virtual time (load average $(cut -d" " -f1-3 /proc/loadavg))"
printf "%-36s %9s %9s %9s %9s %12s\n" "script" "p50 ms" "p99 ms" "max ms" "max/p99" "peak KiB"
recorder_row() {
  local frames="$1"; shift
  for _ in 1 2 3; do
    "$build/explosions-record" --frames "$frames" "$@" --stats 2>&1 >/dev/null |
      awk '/p50/ {p50 = $(NF-1)} /p99/ {p99 = $(NF-1)} /max/ {max = $(NF-1)}
           /peak memory/ {peak = $(NF-1)} END {print p50, p99, max, peak}'
  done | sort -n -k2 | sed -n 2p |
    awk -v name="--frames $frames $*" '{printf "%-36s %9.3f %9.3f %9.3f %9.2f %12d\n", name, $1, $2,
                                        $3, ($2 > 0 ? $3 / $2 : 0), $4}'
}
recorder_row 400 --press 100
recorder_row 400 --press 100x10
recorder_row 400 --press 100x100
recorder_row 400 --press 100x1000
recorder_row 400 --press-every 1
recorder_row 3000 --press-every 10
echo "(targets: max at most 3 times p99 for 100x100 and 4 times for 100x1000; --press-every 1"
echo " median at most 1 ms; the 3000-frame session at most 12 MiB, 12288 KiB)"

echo
# About thirty explosions alive: one explosion lives about 1200 frames, so thirty at once,
# then one press every 40 frames, on the real clock with the demo's frame cap of 1000.
echo "== the recorder on the real clock, about 30 live explosions (load average $(cut -d" " -f1-3 /proc/loadavg))"
"$build/explosions-record" --real-time --frames 20000 --press 1x30 --press-every 40 \
  --stats 2>&1 >/dev/null | sed 's/^/  /'
echo "(targets: median frame the cap's period, 1/1001 s; p99 under 1.2 ms)"
