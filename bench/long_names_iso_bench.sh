#!/usr/bin/env bash
# Taking a CD with long names against isoinfo listing them: an ISO 9660
# image of 100,000 files with Rock Ridge and Joliet names (xorriso -R -J, in
# 1,000 directories of 100) is taken whole by the program's disk scan, every
# long name read and kept (image_scan_bench, drive A: mapped to the image),
# and listed by `isoinfo -f -R`, which reads the same Rock Ridge names. Both
# are timed as whole processes, best of RUNS, warm (the image in the page
# cache) and cold (evicted before every run), and printed on one line each
# with their ratio: the target is at most 1.2, the aim 1.0.
#
#   bench/long_names_iso_bench.sh [BUILD_DIR]
#
# Environment: RUNS (default 5), WORK (default /tmp/talliver-iso-bench; the
# image is kept there and reused).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
helper=$build/bench/image_scan_bench
runs=${RUNS:-5}
work=${WORK:-/tmp/talliver-iso-bench}
mode=scan

. "$here/timing.sh"
need_tools long_names_iso_bench "xorriso, genisoimage" xorriso isoinfo python3
[[ -x $helper ]] || { echo "long_names_iso_bench: build $helper first (ninja -C $build image_scan_bench)"; exit 1; }
mkdir -p "$work"

make_image() {
  rm -rf "${work:?}/names"
  python3 - "$work/names" <<'PY'
import os, sys
for d in range(1000):
    path = os.path.join(sys.argv[1], "Quarterly Reports %04d" % d)
    os.makedirs(path)
    for f in range(100):
        with open(os.path.join(path, "Report of the Quarter %05d.document" % f), "w") as out:
            out.write("x" * (f % 50))
PY
  xorriso -as mkisofs -quiet -R -J -joliet-long -V BENCH_NAMES -o "$1" "$work/names" >/dev/null 2>&1
  rm -rf "${work:?}/names"
}

image=$work/names.iso
made_once "$image" make_image "$image"
echo "rock ridge and joliet, 100,000 files: $image ($(du -h --apparent-size "$image" | cut -f1))"
for cold in 0 1; do
  ours=$(best_of "$helper" "$image" scan 1)
  theirs=$(best_of isoinfo -f -R -i "$image")
  awk -v a="$ours" -v b="$theirs" -v how="$( ((cold)) && echo cold || echo warm)" 'BEGIN {
    r = a / b
    printf "  %s: program %s s, isoinfo -f -R %s s, ratio %.2f (target <= 1.2: %s; aim 1.0: %s)\n",
           how, a, b, r, r <= 1.2 ? "ok" : "TOO SLOW", r <= 1.0 ? "met" : "not met" }'
done
