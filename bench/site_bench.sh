#!/usr/bin/env bash
# The catalogue site at a million files (1,000 disks of 20 directories of 50
# files, names drawn from a vocabulary so that searches hit as they would):
#
#   1. --html into a new folder against --export of the same catalogue to a
#      file, whole commands, the load included in both; the aim is a ratio of
#      at most 3. Also a second --html over the site it wrote (nothing to
#      rewrite).
#   2. The site's bytes a file (the catalogue holds no long names, so every
#      byte counts); the aim is at most 60.
#   3. In Debian's chromium, for that site and for one with long names on
#      half the files (bench/site_pages_bench) (headless, python3-selenium): the first page shown
#      after the browser opens index.html (at most 1 s), the search index
#      loaded in parts, and each keystroke's search with the hits it draws,
#      typed one letter at a time (at most 100 ms).
#
#   bench/site_bench.sh [BUILD_DIR]
#
# Environment: RUNS (default 3), WORK (default /tmp/talliver-site-bench; the
# catalogue is kept there and reused).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/plain}
program=$build/talliver
runs=${RUNS:-3}
work=${WORK:-/tmp/talliver-site-bench}
export TZ=UTC
. "$here/timing.sh"

need_tools site_bench "python3" python3
[[ -x $program ]] || { echo "site_bench: build $program first (ninja -C $build talliver)"; exit 1; }
mkdir -p "$work"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"

catalogue=$work/million
if [[ ! -e $catalogue/.done ]]; then
  rm -rf "$catalogue" && mkdir -p "$catalogue"
  python3 - "$catalogue" <<'PY'
import random, struct, sys
out = sys.argv[1]
random.seed(30)
words = ["README", "SETUP", "INSTALL", "GAME", "DATA", "LETTER", "REPORT", "BUDGET", "PHOTO", "SCAN",
         "NOTES", "CONFIG", "DRIVER", "MOUSE", "SOUND", "VIDEO", "MAP", "LEVEL", "SAVE", "INDEX",
         "HELP", "FONT", "PRINT", "TAX", "INVOICE", "MUSIC", "SONG", "DEMO", "TOOLS", "BACKUP"]
exts = ["TXT", "DOC", "EXE", "COM", "DAT", "BAT", "SYS", "WK1", "JPG", "GIF", "BAS", "C", "H", "ZIP", ""]
def field(raw, width):
    raw = raw[: width - 1]
    return raw + b"\0" * (width - len(raw))
number = 0
with open(out + "/DISK-INV.TLV", "wb") as disks, open(out + "/FILE-INV.TLV", "wb") as files:
    for d in range(1000):
        dirs = [" "] + ["%s%02d" % (random.choice(words)[:6], s) for s in range(1, 20)]
        dirs = [" "] + sorted(set(dirs[1:]))
        while len(dirs) < 20:
            dirs.append("X%02d" % len(dirs))
        dirs = [" "] + sorted(dirs[1:])
        for subdir in dirs:
            number += 1
            disks.write(struct.pack("<H", number) + field(b"DISK%04d   " % d, 12) + field(subdir.encode(), 64)
                        + field(b"01/02/03", 9) + struct.pack("<I", 123456 * (d + 1))
                        + struct.pack("<h", 50) + field(b"%-30s" % b"Benchmark disk", 31))
            names = set()
            while len(names) < 50:
                base = (random.choice(words)[: random.randint(3, 6)] + str(random.randint(0, 99)))[:8]
                ext = random.choice(exts)
                names.add("%-8s.%-3s" % (base, ext) if ext else "%-12s" % base)
            for name in sorted(names):
                files.write(struct.pack("<H", number) + field(name.encode(), 13)
                            + struct.pack("<i", random.randint(0, 3000000)) + field(b" 3/05/89", 9)
                            + field(b"12:00a", 7) + struct.pack("<H", 32))
PY
  touch "$catalogue/.done"
fi

site=$work/site
export_to_file() { "$program" --export --inventory "$catalogue" --output "$work/export.txt" 2>/dev/null; }
# Each run into a folder of its own, so that no removal is timed.
fresh=0
html_afresh() { fresh=$((fresh + 1)); "$program" --html "$work/fresh-$fresh" --inventory "$catalogue"; }
html_again() { "$program" --html "$site" --inventory "$catalogue"; }
rm -rf "$site" "$work"/fresh-*
"$program" --html "$site" --inventory "$catalogue" >/dev/null
ours=$(best_of html_afresh)
rm -rf "$work"/fresh-*
theirs=$(best_of export_to_file)
again=$(best_of html_again)
awk -v a="$ours" -v b="$theirs" -v c="$again" 'BEGIN {
  r = a / b
  printf "--html of 1,000,000 files into a new folder: %s s; --export of them to a file: %s s; ratio %.2f (target <= 3) %s\n",
         a, b, r, (r <= 3) ? "ok" : "TOO SLOW"
  printf "--html again over the same site (nothing rewritten): %s s\n", c }'

bytes=$(find "$site" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
files=1000000
awk -v b="$bytes" -v n="$files" 'BEGIN {
  r = b / n
  printf "site: %d bytes for %d files, %.1f bytes a file beyond the long names (none here) (target <= 60) %s\n",
         b, n, r, (r <= 60) ? "ok" : "TOO BIG" }'

if [[ ! -x /usr/bin/chromium || ! -x /usr/bin/chromedriver ]] || ! /usr/bin/python3 -c 'import selenium' 2>/dev/null; then
  echo "site_bench: the browser figures need chromium, chromium-driver and python3-selenium"
  exit 0
fi
browser_figures() {  # SITE WHAT
  /usr/bin/python3 - "$1" "$2" <<'PY'
import os, shutil, sys, tempfile, time
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait
site, what = sys.argv[1], sys.argv[2]
print(what + ":")
profile = tempfile.mkdtemp(prefix="talliver-bench-chromium-")
opts = webdriver.ChromeOptions()
opts.binary_location = "/usr/bin/chromium"
for arg in ("--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile, "--window-size=1280,800"):
    opts.add_argument(arg)
if os.geteuid() == 0:
    opts.add_argument("--no-sandbox")
d = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=opts)
try:
    first = []
    for _ in range(3):
        d.get("about:blank")
        d.get("file://" + site + "/index.html")
        WebDriverWait(d, 30).until(lambda x: x.execute_script("return !!(window.T && T.firstShownMs)"))
        first.append(d.execute_script("return T.firstShownMs"))
    shown = min(first)
    print("  first page (1,000 disks) shown %.0f ms after the browser opened index.html (target <= 1000) %s"
          % (shown, "ok" if shown <= 1000 else "TOO SLOW"))
    began = time.time()
    d.set_script_timeout(120)
    d.execute_async_script("const done = arguments[0]; T.searchAll('').then(() => done())")
    print("  search index, all %d parts, loaded in %.0f ms (searches meanwhile show the parts in)"
          % (d.execute_script("return document.querySelectorAll('script[src*=\"/x-\"]').length"),
             (time.time() - began) * 1000))
    box = d.find_element(By.ID, "find")
    worst = 0.0
    lines = []
    for text in ("readme", "\\level", "*.txt", "sav?.*", "budget42", "zzz", "holiday d", "\\folder03\\sum"):
        box.clear()
        d.execute_script("document.getElementById('find').dispatchEvent(new Event('input'))")
        times = []
        for c in text:
            box.send_keys(c)
            times.append(d.execute_script("return T.lastFindMs"))
        count = d.find_element(By.ID, "hit-count").text
        worst = max(worst, max(times))
        lines.append("    %-10s %s ms a keystroke; %s" % (text, " ".join("%.0f" % t for t in times), count))
    print("  each keystroke's search over 1,000,000 files with the hits drawn, worst %.0f ms (target <= 100) %s"
          % (worst, "ok" if worst <= 100 else "TOO SLOW"))
    print("\n".join(lines))
    errors = [e["message"] for e in d.get_log("browser") if e["level"] == "SEVERE"]
    if errors:
        print("console errors: " + "; ".join(errors))
finally:
    d.quit()
    shutil.rmtree(profile, ignore_errors=True)
PY
}
browser_figures "$site" "the site of the stored catalogue (8.3 names only)"
# The same figures with long names: half the files of site_pages_bench's
# catalogue carry one.
if [[ -x $build/bench/site_pages_bench ]]; then
  rm -rf "$work/long-site"
  "$build/bench/site_pages_bench" "$work/long-site" | sed 's/^/  /'
  browser_figures "$work/long-site" "a site of 1,000,000 files, 500,000 of them with a long name"
fi
