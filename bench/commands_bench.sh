#!/usr/bin/env bash
# The commands against the tools of the field:
#
#   1. --add of 1,000 floppy images (mkfs.fat and mcopy, half of them
#      labelled, each with 24 files in 4 directories) in one command, against
#      `mdir -/ -a` run over each of them in a shell loop; the aim is a ratio
#      of at most 1.
#   2. --report names over a catalogue of 1,000,000 files (1,000 disks of 10
#      directories of 100 files, the layout of by_disk_reports_bench) to a
#      pipe: lines per second of the whole command, and of its writing alone
#      (less the time of the same load and sort writing a report of no line);
#      the aim is by_disk_reports_bench's 2 million lines per second.
#
#   bench/commands_bench.sh [BUILD_DIR]
#
# Environment: RUNS (default 3), WORK (default /tmp/talliver-commands-bench;
# the images and the catalogue are kept there and reused).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/plain}
program=$build/talliver
runs=${RUNS:-3}
work=${WORK:-/tmp/talliver-commands-bench}
export MTOOLS_SKIP_CHECK=1 TZ=UTC
. "$here/timing.sh"

need_tools commands_bench "dosfstools, mtools" mkfs.fat mcopy mdir python3
[[ -x $program ]] || { echo "commands_bench: build $program first (ninja -C $build talliver)"; exit 1; }
mkdir -p "$work"
# Nothing the user has mapped takes part.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"

# ---- 1. --add of 1,000 floppy images --------------------------------------
shelf=$work/shelf
if [[ ! -e $shelf/.done ]]; then
  rm -rf "$shelf" "$work/files"
  mkdir -p "$shelf" "$work/files"
  for d in A B C; do
    mkdir -p "$work/files/$d"
    for f in 1 2 3 4 5 6; do head -c $((f * 100)) /dev/zero >"$work/files/$d/FILE$f.DAT"; done
  done
  for f in 1 2 3 4 5 6; do head -c $((f * 50)) /dev/zero >"$work/files/ROOT$f.TXT"; done
  for ((i = 0; i < 1000; i++)); do
    image=$(printf '%s/disk%04d.img' "$shelf" "$i")
    if ((i % 2)); then mkfs.fat -C "$image" 1440 >/dev/null; else mkfs.fat -C -n "D$i" "$image" 1440 >/dev/null; fi
    mcopy -s -i "$image" "$work/files"/* ::/
  done
  touch "$shelf/.done"
fi
mdir_loop() {
  for image in "$shelf"/*.img; do mdir -/ -a -i "$image" ::/ >/dev/null; done
}
add_all() {
  rm -rf "$work/inv" && mkdir -p "$work/inv"
  "$program" --add --inventory "$work/inv" "$shelf"/*.img 2>/dev/null
}
ours=$(best_of add_all)
theirs=$(best_of mdir_loop)
awk -v a="$ours" -v b="$theirs" 'BEGIN {
  r = a / b
  printf "--add of 1,000 floppy images: %s s; mdir -/ -a over each in a loop: %s s; ratio %.2f (target <= 1) %s\n",
         a, b, r, (r <= 1) ? "ok" : "TOO SLOW" }'

# ---- 2. --report names over 1,000,000 files -------------------------------
catalogue=$work/million
if [[ ! -e $catalogue/.done ]]; then
  rm -rf "$catalogue" && mkdir -p "$catalogue"
  python3 - "$catalogue" <<'PY'
import struct, sys
out = sys.argv[1]
def field(text, width):
    raw = text.encode()[: width - 1]
    return raw + b"\0" * (width - len(raw))
number = 0
with open(out + "/DISK-INV.TLV", "wb") as disks, open(out + "/FILE-INV.TLV", "wb") as files:
    for d in range(1000):
        for s in range(10):
            number += 1
            subdir = " " if s == 0 else "SOURCE\\LEVEL%02d" % s
            disks.write(struct.pack("<H", number) + field("DISK%07d" % d, 12) + field(subdir, 64)
                        + field("01/02/03", 9) + struct.pack("<I", 123456 * (d + 1))
                        + struct.pack("<h", 100) + field("%-30s" % "Benchmark disk", 31))
            files.write(b"".join(
                struct.pack("<H", number) + field("F%07d.DAT" % f, 13)
                + struct.pack("<i", 1000 + f * 37) + field(" 3/05/89", 9) + field("12:00a", 7)
                + struct.pack("<H", 32) for f in range(100)))
PY
  touch "$catalogue/.done"
fi
names_to_pipe() { "$program" --report names --inventory "$catalogue" | cat >/dev/null; }
nothing_to_pipe() { "$program" --report file=NOSUCH --inventory "$catalogue" | cat >/dev/null; }
lines=$("$program" --report names --inventory "$catalogue" | wc -l)
whole=$(best_of names_to_pipe)
base=$(best_of nothing_to_pipe)
awk -v n="$lines" -v w="$whole" -v b="$base" 'BEGIN {
  printf "--report names, 1,000,000 files, to a pipe: %d lines in %s s: %.2f million lines/s;\n", n, w, n / w / 1e6
  printf "  its load and sort alone %s s; the writing %.3f s: %.2f million lines/s (target >= 2) %s\n",
         b, w - b, n / (w - b) / 1e6, (n / (w - b) >= 2e6) ? "ok" : "BELOW" }'
