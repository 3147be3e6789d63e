#!/usr/bin/env bash
# The whole commands against their peers on a tree of 1,000,000 files, each
# printed as a ratio of best times over interleaved runs, ours and the peer's
# pinned to the same cores (taskset):
#
#   1. --add of the tree, on one core, on two, and on all cores with a cold
#      cache, against find -printf '%y %s %T@ %p\n' (aims 0.8, 0.6, 0.3);
#   2. the load of its catalogue (a report that matches nothing) against cat
#      of the two files into a pipe (aim 3); where the catalogue has a side
#      file, also the load with it (the same report with --long-names, as
#      the summary, the totals and --long-names load it) against cat of the
#      three;
#   3. --export of its 1M records to a file against cp of that file (aim 3);
#   4. the One Disk Only report of the disk against the By Disk report of the
#      same lines (aim 1.2);
#   5. the peak memory of the scan per file, from scan_bench (aim 64 bytes).
#
# A CD image of 100,000 files with Rock Ridge and Joliet names against
# isoinfo -f -R is bench/iso_scan_bench.sh's (it needs xorriso to make one).
#
#   bench/lean_bench.sh [BUILD_DIR]
#
# Environment: RUNS (default 3), FILES (default 1000000), CORES (the one or
# two cores to pin to, default "2" and "2,3"), WORK (default
# /tmp/talliver-lean-bench; the tree and the catalogue are kept and reused),
# TREE (a tree made before, instead of WORK's), BASELINE (another build's
# talliver, whose --add runs in the same interleaving and is printed against
# find and against ours), SCAN_ONLY=1 (the --add rows alone). The cold row
# drops the page cache and needs root; without it, or with NO_COLD=1 (a
# machine shared with others), the row is left out.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/plain}
program=$build/talliver
runs=${RUNS:-3}
files=${FILES:-1000000}
work=${WORK:-/tmp/talliver-lean-bench}
one_core=${ONE_CORE:-2}
two_cores=${TWO_CORES:-2,3}
make_tree=${MAKE_TREE:-$here/../../shared/tools/make-tree}
[[ -x $make_tree ]] || make_tree=/work/shared/tools/make-tree
export TZ=UTC
. "$here/timing.sh"

need_tools lean_bench "findutils, util-linux, python3" find taskset python3
[[ -x $program ]] || { echo "lean_bench: build $program first (ninja -C $build talliver)"; exit 1; }
mkdir -p "$work"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"

tree=${TREE:-$work/tree}
baseline=${BASELINE:-}
if [[ -z ${TREE:-} && ! -e $work/tree.done ]]; then
  rm -rf "$tree"
  "$make_tree" "$tree" --files "$files" --seed 1 >/dev/null
  touch "$work/tree.done"
fi
inv=$work/inv
out=$work/out
mkdir -p "$out"

drop_caches() { sync; echo 3 >/proc/sys/vm/drop_caches; }
can_drop=0
if [[ -w /proc/sys/vm/drop_caches && -z ${NO_COLD:-} ]]; then can_drop=1; fi

# Best wall time of each command, interleaved: run i of every command comes
# before run i + 1 of any, so a noisy neighbour hurts both sides alike.
#   interleave NAME1 NAME2 ...   (each a shell function), results in best[NAME]
declare -A best
interleave() {
  local name start end t
  for name; do best[$name]=""; done
  for ((i = 0; i < runs; i++)); do
    for name; do
      if ((cold)); then drop_caches; fi
      start=$(date +%s%N)
      "$name" >/dev/null 2>&1
      end=$(date +%s%N)
      t=$((end - start))
      if [[ -z ${best[$name]} || $t -lt ${best[$name]} ]]; then best[$name]=$t; fi
    done
  done
}

ratio() {  # WHAT OURS PEER AIM
  awk -v what="$1" -v a="${best[$2]}" -v b="${best[$3]}" -v aim="$4" -v ours="$2" -v peer="$3" 'BEGIN {
    r = a / b
    printf "  %-44s %-8s %7.3f s  %-8s %7.3f s  ratio %5.2f (aim <= %s) %s\n",
           what, ours, a / 1e9, peer, b / 1e9, r, aim, r <= aim ? "ok" : "MISSED" }'
}

pinned=""
add_tree() {
  rm -rf "$inv" && mkdir -p "$inv"
  $pinned "$program" --add --inventory "$inv" "$tree"
}
find_tree() { $pinned find "$tree" -printf '%y %s %T@ %p\n'; }
add_base() {
  rm -rf "$inv" && mkdir -p "$inv"
  $pinned "$baseline" --add --inventory "$inv" "$tree"
}
adds=(add_tree find_tree)
if [[ -n $baseline ]]; then adds=(add_base add_tree find_tree); fi
scan_row() {  # WHAT AIM
  ratio "$1" add_tree find_tree "$2"
  if [[ -n $baseline ]]; then
    ratio "  the baseline" add_base find_tree "$2"
    ratio "  ours against the baseline" add_tree add_base 1
  fi
}

echo "lean_bench: $tree ($files files), best of $runs interleaved runs"
cold=0
pinned="taskset -c $one_core"
interleave "${adds[@]}"
scan_row "--add, one core ($one_core)" 0.8
pinned="taskset -c $two_cores"
interleave "${adds[@]}"
scan_row "--add, two cores ($two_cores)" 0.6
if ((can_drop)); then
  pinned=""
  cold=1
  interleave "${adds[@]}"
  cold=0
  scan_row "--add, all cores, cold cache" 0.3
else
  echo "  --add, all cores, cold cache: left out (dropping the page cache needs root)"
fi
if [[ ${SCAN_ONLY:-0} == 1 ]]; then exit 0; fi

# The catalogue the rows below read: the tree taken once.
rm -rf "$inv" && mkdir -p "$inv"
"$program" --add --inventory "$inv" "$tree" >/dev/null 2>&1
side=""
if [[ -e $inv/FULL-INV.TLV ]]; then side=$inv/FULL-INV.TLV; fi
disk=$("$program" --report summary --inventory "$inv" | awk 'NR > 4 && NF && !d { d = $1 } END { print d }')

for cores in "$one_core" "$two_cores"; do
  pinned="taskset -c $cores"
  # A report written from the records alone reads the pair only.
  load() { $pinned "$program" --report disk=NOSUCH --inventory "$inv" | wc -c; }
  cat_pair() { $pinned cat "$inv/FILE-INV.TLV" "$inv/DISK-INV.TLV" | wc -c; }
  load_side() { $pinned "$program" --report disk=NOSUCH --long-names --inventory "$inv" | wc -c; }
  cat_side() { $pinned cat "$inv/FILE-INV.TLV" "$inv/DISK-INV.TLV" $side | wc -c; }
  export_all() { $pinned "$program" --export --inventory "$inv" --output "$out/export.txt"; }
  copy_export() { $pinned cp "$out/export.txt" "$out/export-copy.txt"; }
  one_disk() { $pinned "$program" --report "disk=$disk" --inventory "$inv" --output "$out/one.txt"; }
  by_disk() { $pinned "$program" --report disk --inventory "$inv" --output "$out/by.txt"; }
  export_all
  interleave load cat_pair ${side:+load_side cat_side} export_all copy_export one_disk by_disk
  echo " on cores $cores:"
  ratio "load of the pair" load cat_pair 3
  if [[ -n $side ]]; then ratio "load of the pair and FULL-INV.TLV" load_side cat_side 3; fi
  ratio "--export of every record" export_all copy_export 3
  ratio "One Disk Only against By Disk" one_disk by_disk 1.2
done

if [[ -x $build/bench/scan_bench ]]; then
  "$build/bench/scan_bench" "$tree" --runs 1 | grep -E 'bytes per file' | sed 's/^/ /'
  echo "  (aim: peak RSS growth <= 64 bytes per file)"
fi
