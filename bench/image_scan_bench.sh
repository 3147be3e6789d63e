#!/usr/bin/env bash
# Scanning a disk image against mtools: a 1 GiB FAT32 image holding 100,000
# files in 2,000 directories is read whole by the program's disk scan (drive
# A: mapped to the image) and listed by `mdir -/ -a`; both are timed as whole
# processes, best of RUNS, and the ratio is printed (the aim: at most 1.5),
# with the image in the page cache (warm) and evicted from it before every
# run (cold: what a scan bound by reading the image costs).
#
#   bench/image_scan_bench.sh [BUILD_DIR]
#
# Environment: RUNS (default 5), WORK (default /tmp/talliver-image-bench; the
# tree and the image are kept there and reused), MODE (scan or walk; default
# scan, falling back to the plain directory walk when the scan is not built).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
helper=$build/bench/image_scan_bench
runs=${RUNS:-5}
work=${WORK:-/tmp/talliver-image-bench}
make_tree=${MAKE_TREE:-/work/shared/tools/make-tree}

for tool in mkfs.fat mcopy mdir python3; do
  command -v "$tool" >/dev/null || { echo "image_scan_bench: $tool is missing (dosfstools, mtools)"; exit 0; }
done
[[ -x $helper ]] || { echo "image_scan_bench: build $helper first (ninja -C $build image_scan_bench)"; exit 1; }

image=$work/fat32-100k.img
if [[ ! -s $image || ! -e $work/done ]]; then
  rm -rf "$work" && mkdir -p "$work"
  "$make_tree" "$work/tree" --files 100000 --dirs 2000 --mix plain --seed 1 >/dev/null
  # make-tree's sizes reach a megabyte; cut them to under 4 KiB so that the
  # files fit the image (their data does not matter to a directory scan).
  python3 - "$work/tree" <<'EOF'
import os, sys
for d, _, files in os.walk(sys.argv[1]):
    for f in files:
        p = os.path.join(d, f)
        os.truncate(p, os.lstat(p).st_size % 4096)
EOF
  mkfs.fat -F 32 -C -n BENCH "$image" 1048576 >/dev/null
  mcopy -s -m -i "$image" "$work"/tree/* ::/
  rm -rf "$work/tree"
  touch "$work/done"
fi

# Drops the image's pages from the page cache (no privileges needed).
evict() {
  python3 -c 'import os, sys; fd = os.open(sys.argv[1], os.O_RDONLY); os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)' "$image"
}

# Best wall time of a command over $runs runs, in seconds; with cold=1 the
# image is evicted before each run.
cold=0
best_of() {
  local best="" start end t
  for ((i = 0; i < runs; i++)); do
    if ((cold)); then evict; fi
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    t=$((end - start))
    if [[ -z $best || $t -lt $best ]]; then best=$t; fi
  done
  awk -v ns="$best" 'BEGIN { printf "%.3f", ns / 1e9 }'
}

mode=${MODE:-scan}
if [[ $mode == scan ]] && ! "$helper" "$image" scan 1 >/dev/null 2>&1; then
  echo "image_scan_bench: the disk scan is not available; timing the directory walk"
  mode=walk
fi

echo "image: $image ($(du -h --apparent-size "$image" | cut -f1), FAT32)"
"$helper" "$image" "$mode" "$runs"
compare() {
  local ours theirs
  ours=$(best_of "$helper" "$image" "$mode" 1)
  theirs=$(best_of mdir -/ -a -i "$image" ::/)
  echo "$1: program ($mode, whole process) $ours s, mdir -/ -a $theirs s"
  awk -v a="$ours" -v b="$theirs" -v what="$1" 'BEGIN { r = a / b; printf "%s ratio: %.2f (target <= 1.5) %s\n", what, r, r <= 1.5 ? "ok" : "TOO SLOW" }'
}
cold=0; compare warm
cold=1; compare cold
