# Timing for the image benchmarks, sourced by image_scan_bench.sh and
# iso_scan_bench.sh. They set image (the image file), runs, helper (the
# program's side, image_scan_bench), mode (scan or walk) and cold (1: the
# image is evicted from the page cache before every run).

# Drops the image's pages from the page cache (no privileges needed).
evict() {
  python3 -c 'import os, sys; fd = os.open(sys.argv[1], os.O_RDONLY); os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)' "$image"
}

# Best wall time of a command over $runs runs, in seconds.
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

# The program's time over the image beside another tool's, and their ratio
# (the aim: at most 1.5):  compare_times WHAT TOOL_NAME COMMAND...
compare_times() {
  local what=$1 tool=$2 ours theirs
  shift 2
  ours=$(best_of "$helper" "$image" "$mode" 1)
  theirs=$(best_of "$@")
  awk -v a="$ours" -v b="$theirs" -v what="$what" -v mode="$mode" -v tool="$tool" 'BEGIN {
    r = a / b
    printf "  %s: program (%s) %s s, %s %s s, ratio %.2f (target <= 1.5) %s\n",
           what, mode, a, tool, b, r, r <= 1.5 ? "ok" : "TOO SLOW" }'
}
