#!/usr/bin/env bash
# Scanning a CD image against isoinfo: an ISO 9660 image of 100,000 files
# (xorriso, with Rock Ridge and Joliet, as discs are made) is read whole by
# the program's disk scan (drive A: mapped to the image, through
# image_scan_bench) and listed by `isoinfo -l`; both are timed as whole
# processes pinned to one core (taskset), best of RUNS runs taken in turn,
# and the ratio is printed (the aim: at most 1.5), with the image in the
# page cache (warm) and evicted from it before every run (cold). The "long"
# image is also set against `isoinfo -f -R`, which reads the same Rock Ridge
# names the scan keeps as long names: the target there is at most 1.2, the
# aim 1.0; beside the scan, the whole `talliver --add` of the image (the
# scan, then the catalogue and its side files written) is set against it
# too.
#
# Two images: "tree", 100,000 files with 8.3 names in 2,000 directories
# nested up to six deep (make-tree --mix plain), and "long", 100,000 files
# with long names (ISO level 3, so every name needs an alias) in 1,000
# directories of 100.
#
#   bench/iso_scan_bench.sh [BUILD_DIR]
#
# Environment: RUNS (default 5), WORK (default /tmp/talliver-iso-bench; the
# images are kept there and reused), MODE (scan or walk; default scan), CORE
# (the core both sides are pinned to, default 2), NO_COLD (1: no cold rows).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/plain}
helper=$build/bench/image_scan_bench
program=$build/talliver
runs=${RUNS:-5}
work=${WORK:-/tmp/talliver-iso-bench}
make_tree=${MAKE_TREE:-/work/shared/tools/make-tree}
mode=${MODE:-scan}
pin=${CORE:-2}

. "$here/timing.sh"
need_tools iso_scan_bench "xorriso, genisoimage, util-linux" xorriso isoinfo python3 taskset
[[ -x $helper ]] || { echo "iso_scan_bench: build $helper first (ninja -C $build image_scan_bench)"; exit 1; }
mkdir -p "$work"
# Nothing the user has mapped or set takes part in the --add.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"

# Fills the host folder $1 with the files of the image kind $2. Sizes stay
# under a sector: the scan reads no file data, and the image stays small.
fill_tree() {
  case $2 in
    tree)
      "$make_tree" "$1" --files 100000 --dirs 2000 --mix plain --seed 1 >/dev/null
      cut_sizes "$1" 2048
      ;;
    long)
      python3 - "$1" <<'EOF'
import os, sys
for d in range(1000):
    path = os.path.join(sys.argv[1], "Directory of Things %04d" % d)
    os.makedirs(path)
    for f in range(100):
        with open(os.path.join(path, "Some Long File Name %05d.text" % f), "w") as out:
            out.write("x" * (f % 50))
EOF
      ;;
  esac
}

# The image of kind $1 at $2.
make_image() {
  rm -rf "${work:?}/$1"
  fill_tree "$work/$1" "$1" >&2
  xorriso -as mkisofs -quiet -iso-level 3 -R -J -joliet-long -V "BENCH_$1" -o "$2" "$work/$1" >&2 2>/dev/null
  rm -rf "${work:?}/$1"
}

# The whole command: the scan, then the catalogue written.
add_image() {
  rm -rf "${work:?}/inv" && mkdir -p "$work/inv"
  pinned "$program" --add --inventory "$work/inv" "$image" 2>/dev/null
}

compare() {
  compare_times "$1" "isoinfo -l" isoinfo -l -i "$image"
  if [[ $kind == long ]]; then
    target=1.2 aim=1.0 compare_times "$1" "isoinfo -f -R" isoinfo -f -R -i "$image"
    if [[ -x $program ]]; then
      ours_command=add_image label="talliver --add" target=1.2 aim=1.0 \
        compare_times "$1" "isoinfo -f -R" isoinfo -f -R -i "$image"
    fi
  fi
}

echo "iso_scan_bench: both sides pinned to core $pin, best of $runs runs taken in turn"

for kind in tree long; do
  image=$work/$kind.iso
  made_once "$image" make_image "$kind" "$image"
  echo "$kind: $image ($(du -h --apparent-size "$image" | cut -f1))"
  time_image
done
