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
build=${1:-$here/../build/plain}
helper=$build/bench/image_scan_bench
runs=${RUNS:-5}
work=${WORK:-/tmp/talliver-image-bench}
make_tree=${MAKE_TREE:-/work/shared/tools/make-tree}
export MTOOLS_SKIP_CHECK=1

. "$here/timing.sh"
need_tools image_scan_bench "dosfstools, mtools" mkfs.fat mcopy mdir python3
[[ -x $helper ]] || { echo "image_scan_bench: build $helper first (ninja -C $build image_scan_bench)"; exit 1; }
mkdir -p "$work"

# Fills the host folder $1 with the files of the image kind $2; sizes stay
# under 4 KiB so that the files fit the image.
fill_tree() {
  case $2 in
    tree)
      "$make_tree" "$1" --files 100000 --dirs 2000 --mix plain --seed 1 >/dev/null
      cut_sizes "$1" 4096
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

# The image of kind $1 at $2.
make_image() {
  rm -rf "${work:?}/$1"
  fill_tree "$work/$1" "$1"
  mkfs.fat -F 32 -C -n BENCH "$2" 1048576 >/dev/null
  mcopy -s -m -i "$2" "$work/$1"/* ::/
  rm -rf "${work:?}/$1"
}

compare() { compare_times "$1" "mdir -/ -a" mdir -/ -a -i "$image" ::/; }

mode=${MODE:-scan}
for kind in tree wide; do
  image=$work/fat32-$kind.img
  made_once "$image" make_image "$kind" "$image"
  if [[ $mode == scan ]] && ! "$helper" "$image" scan 1 >/dev/null 2>&1; then
    echo "image_scan_bench: the disk scan is not available; timing the directory walk"
    mode=walk
  fi
  echo "$kind: $image (1 GiB FAT32)"
  time_image
done
