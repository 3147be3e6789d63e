#!/usr/bin/env bash
# Scanning a disk image against mtools: a 1 GiB FAT32 image holding 100,000
# files is read whole by the program's disk scan (drive A: mapped to the
# image) and listed by `mdir -/ -a`; both are timed as whole processes, best
# of RUNS, and the ratio is printed (the aim: at most 1.5), with the image in
# the page cache (warm) and evicted from it before every run (cold).
#
# Two images: "tree", 100,000 files in 2,000 directories nested up to six
# deep (make-tree --mix plain), and "wide", 5,000 directories side by side in
# the root with 20 files each (a directory's children must not cost a new
# reading of their parent).
#
#   bench/image_scan_bench.sh [BUILD_DIR]
#
# Environment: RUNS (default 5), WORK (default /tmp/talliver-image-bench; the
# images are kept there and reused), MODE (scan or walk; default scan, the
# plain directory walk when the scan is not built).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
helper=$build/bench/image_scan_bench
runs=${RUNS:-5}
work=${WORK:-/tmp/talliver-image-bench}
make_tree=${MAKE_TREE:-/work/shared/tools/make-tree}
export MTOOLS_SKIP_CHECK=1

for tool in mkfs.fat mcopy mdir python3; do
  command -v "$tool" >/dev/null || { echo "image_scan_bench: $tool is missing (dosfstools, mtools)"; exit 0; }
done
[[ -x $helper ]] || { echo "image_scan_bench: build $helper first (ninja -C $build image_scan_bench)"; exit 1; }
mkdir -p "$work"
. "$here/timing.sh"

# Fills the host folder $1 with the files of the image kind $2.
fill_tree() {
  case $2 in
    tree)
      "$make_tree" "$1" --files 100000 --dirs 2000 --mix plain --seed 1 >/dev/null
      # make-tree's sizes reach a megabyte; cut them to under 4 KiB so that
      # the files fit the image (their data does not matter to a scan).
      python3 - "$1" <<'EOF'
import os, sys
for d, _, files in os.walk(sys.argv[1]):
    for f in files:
        p = os.path.join(d, f)
        os.truncate(p, os.lstat(p).st_size % 4096)
EOF
      ;;
    wide)
      python3 - "$1" <<'EOF'
import os, sys
for d in range(5000):
    path = os.path.join(sys.argv[1], "D%05d" % d)
    os.makedirs(path)
    for f in range(20):
        open(os.path.join(path, "F%04d.TXT" % f), "w").close()
EOF
      ;;
  esac
}

# Builds the image of kind $1 once; prints its path.
image_of() {
  local image=$work/fat32-$1.img
  if [[ ! -s $image || ! -e $image.done ]]; then
    rm -rf "$work/$1" "$image"
    fill_tree "$work/$1" "$1"
    mkfs.fat -F 32 -C -n BENCH "$image" 1048576 >/dev/null
    mcopy -s -m -i "$image" "$work/$1"/* ::/
    rm -rf "$work/$1"
    touch "$image.done"
  fi
  echo "$image"
}

compare() { compare_times "$1" "mdir -/ -a" mdir -/ -a -i "$image" ::/; }

mode=${MODE:-scan}
for kind in tree wide; do
  image=$(image_of "$kind")
  if [[ $mode == scan ]] && ! "$helper" "$image" scan 1 >/dev/null 2>&1; then
    echo "image_scan_bench: the disk scan is not available; timing the directory walk"
    mode=walk
  fi
  echo "$kind: $image (1 GiB FAT32)"
  echo "  in process: $("$helper" "$image" "$mode" "$runs")"
  cold=0; compare warm
  cold=1; compare cold
done
