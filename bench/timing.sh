# Timing for the benchmarks, sourced by image_scan_bench.sh, iso_scan_bench.sh
# and commands_bench.sh. The image benchmarks set image (the image file),
# runs, helper (the program's side, image_scan_bench), mode (scan or walk),
# cold (1: the image is evicted from the page cache before every run), pin
# (cores to run every timed command on; unset: not pinned) and a function
# compare WHAT that calls compare_times with their tool.

# Ends the benchmark $1 with a note (and status 0: nothing to measure here)
# when a tool it needs is missing; $2 names the packages that bring them.
need_tools() {
  local bench=$1 packages=$2 tool
  shift 2
  for tool; do
    command -v "$tool" >/dev/null || { echo "$bench: $tool is missing ($packages)"; exit 0; }
  done
}

# Drops the image's pages from the page cache (no privileges needed).
evict() {
  python3 -c 'import os, sys; fd = os.open(sys.argv[1], os.O_RDONLY); os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)' "$image"
}

# With pin set (a core list, "2" or "2,3"), every command timed runs pinned
# to those cores through taskset, the program's and its peer's alike.
pin=${pin:-}
pinned() {
  if [[ -n $pin ]]; then taskset -c "$pin" "$@"; else "$@"; fi
}

# The wall time of one run of a command, in nanoseconds, the image evicted
# from the page cache first when cold is 1. A command that fails ends the
# benchmark: its time would mean nothing.
cold=0
time_once() {
  local start end
  if ((cold)); then evict; fi
  start=$(date +%s%N)
  "$@" >/dev/null || { echo "timing: $* failed" >&2; return 1; }
  end=$(date +%s%N)
  echo $((end - start))
}

# Best wall time of a command over $runs runs, in seconds.
best_of() {
  local best="" t
  for ((i = 0; i < runs; i++)); do
    t=$(time_once "$@") || exit 1
    if [[ -z $best || $t -lt $best ]]; then best=$t; fi
  done
  awk -v ns="$best" 'BEGIN { printf "%.3f", ns / 1e9 }'
}

# The program's side of compare_times: the disk scan of the image through
# the helper, unless ours_command names another shell function (which pins
# itself).
scan_image() { pinned "$helper" "$image" "$mode" 1; }

# The program's time over the image beside another tool's, best of $runs
# runs taken in turn (run i of both before run i + 1 of either, so that a
# busy neighbour slows both alike), and their ratio against the target (at
# most $target, 1.5 unless set) and, where $aim is set, against that aim
# too:  compare_times WHAT TOOL_NAME COMMAND...
compare_times() {
  local what=$1 tool=$2 ours="" theirs="" t label=${label:-program ($mode)}
  shift 2
  for ((i = 0; i < runs; i++)); do
    t=$(time_once "${ours_command:-scan_image}") || exit 1
    if [[ -z $ours || $t -lt $ours ]]; then ours=$t; fi
    t=$(time_once pinned "$@") || exit 1
    if [[ -z $theirs || $t -lt $theirs ]]; then theirs=$t; fi
  done
  awk -v a="$ours" -v b="$theirs" -v what="$what" -v label="$label" -v tool="$tool" \
      -v target="${target:-1.5}" -v aim="${aim:-}" 'BEGIN {
    r = a / b
    printf "  %s: %s %.3f s, %s %.3f s, ratio %.2f (target <= %s) %s%s\n",
           what, label, a / 1e9, tool, b / 1e9, r, target, r <= target + 0 ? "ok" : "TOO SLOW",
           aim == "" ? "" : sprintf("; aim %s: %s", aim, r <= aim + 0 ? "met" : "not met") }'
}

# One image timed: the scan in process, then whole processes against the
# tool with the image in the page cache (warm) and out of it (cold). With
# NO_COLD=1 the cold rows are left out (the image is never evicted), for a
# machine others are measuring on.
time_image() {
  echo "  in process: $(pinned "$helper" "$image" "$mode" "$runs")"
  cold=0; compare warm
  if [[ -z ${NO_COLD:-} ]]; then cold=1; compare cold; fi
}

# Makes the image $1 with the command that follows, unless an earlier run
# made it whole (the marker $1.done beside it): images are slow to make.
made_once() {
  local made=$1
  shift
  if [[ ! -s $made || ! -e $made.done ]]; then
    rm -f "$made"
    "$@"
    touch "$made.done"
  fi
}

# Cuts every file's size under the folder $1 below $2 bytes: make-tree's
# sizes reach a megabyte, and a scan reads no file data.
cut_sizes() {
  python3 - "$1" "$2" <<'EOF'
import os, sys
for d, _, files in os.walk(sys.argv[1]):
    for f in files:
        p = os.path.join(d, f)
        os.truncate(p, os.lstat(p).st_size % int(sys.argv[2]))
EOF
}
