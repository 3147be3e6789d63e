#!/usr/bin/python3
"""Drives Debian's chromium (headless, through chromium-driver and Debian's
python3-selenium) over a catalogue site opened from file://, as a user
would, and checks it against what the test that wrote the site expects.

    site_check.py EXPECTED.json SCREENSHOT_DIR

EXPECTED.json holds the site folder, the disks table, one folder to open,
the hits of a table of searches (from the program's own matching rules), the
hostile texts that must stand as text, and an empty site. Exit status 0 when
every check passed, 77 when the browser cannot be had (the reason on the
first line of standard output), 1 with the failed checks otherwise.
"""
import json
import os
import shutil
import sys
import tempfile
import time

SKIP = 77

try:
    from selenium import webdriver
    from selenium.common.exceptions import TimeoutException, UnexpectedAlertPresentException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    print("python3-selenium is not installed (apt-get install python3-selenium)")
    sys.exit(SKIP)

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED: " + what, flush=True)
    return ok


def browser(profile):
    chromium = shutil.which("chromium")
    driver = shutil.which("chromedriver")
    if not chromium or not driver:
        print("chromium or chromium-driver is not installed (apt-get install chromium chromium-driver)")
        sys.exit(SKIP)
    opts = webdriver.ChromeOptions()
    opts.binary_location = chromium
    for arg in ("--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
                "--window-size=1280,800", "--hide-scrollbars", "--force-device-scale-factor=1"):
        opts.add_argument(arg)
    # The sandbox cannot start as root; the project's users are not root.
    if os.geteuid() == 0:
        opts.add_argument("--no-sandbox")
    opts.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    try:
        return webdriver.Chrome(service=Service(driver), options=opts)
    except Exception as e:  # a browser that cannot start on this machine
        print("chromium does not start here: " + str(e).splitlines()[0])
        sys.exit(SKIP)


def console_errors(d):
    return [e["message"] for e in d.get_log("browser") if e["level"] == "SEVERE"]


def wait_ready(d, timeout=20):
    WebDriverWait(d, timeout).until(lambda x: x.execute_script("return document.body && document.body.dataset.ready === '1'"))


def go(d, url):
    d.execute_script("if (document.body) delete document.body.dataset.ready")
    d.get(url)
    wait_ready(d)


def set_view(d, width, height, mobile):
    d.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                      {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": mobile})


def rows(d, selector):
    return d.execute_script(
        "return [...document.querySelectorAll(arguments[0])].map(r => [...r.cells].map(c => c.textContent))",
        selector)


def type_find(d, text):
    box = d.find_element(By.ID, "find")
    box.clear()
    box.send_keys(text)
    WebDriverWait(d, 20).until(lambda x: "so far" not in x.find_element(By.ID, "hit-count").text)


def main():
    expected = json.load(open(sys.argv[1]))
    shots = sys.argv[2]
    os.makedirs(shots, exist_ok=True)
    profile = tempfile.mkdtemp(prefix="talliver-chromium-")
    d = browser(profile)
    try:
        run(d, expected, shots)
    except UnexpectedAlertPresentException:
        check(False, "a catalogue text ran as a script (an alert came up)")
    except TimeoutException as e:
        check(False, "the page did not get ready: " + str(e).splitlines()[0] if str(e) else "timeout")
    finally:
        errors = console_errors(d)
        check(not errors, "console errors: " + "; ".join(errors))
        d.quit()
        shutil.rmtree(profile, ignore_errors=True)
    if failures:
        print("%d checks failed" % len(failures))
        return 1
    print("all browser checks passed")
    return 0


def run(d, ex, shots):
    site = "file://" + os.path.abspath(ex["site"]) + "/index.html"
    set_view(d, 1280, 800, False)
    began = time.time()
    go(d, site)
    print("first page shown in %.0f ms" % ((time.time() - began) * 1000))

    # The disks table against the catalogue, in the catalogue's order first.
    want = [[r["name"], r["date"], r["description"], r["files"], r["bytes"], r["free"]] for r in ex["disks"]]
    got = rows(d, "#disks tbody tr")
    check(got == want, "disks table %r, wanted %r" % (got, want))
    d.save_screenshot(os.path.join(shots, "site-disks-1280x800.png"))

    # Sorted by each column, both ways: the Files column.
    files_header = d.find_elements(By.CSS_SELECTOR, "#disks th button")[3]
    files_header.click()
    counts = [int(r[3].replace(",", "")) for r in rows(d, "#disks tbody tr")]
    check(counts == sorted(counts), "sorted by files ascending: %r" % counts)
    files_header.click()
    counts = [int(r[3].replace(",", "")) for r in rows(d, "#disks tbody tr")]
    check(counts == sorted(counts, reverse=True), "sorted by files descending: %r" % counts)
    d.find_elements(By.CSS_SELECTOR, "#disks th button")[0].click()

    # The disk filter, as the One Disk Only pattern reads it.
    flt = d.find_element(By.ID, "filter")
    flt.send_keys(ex["filter"]["text"])
    got = [r[0] for r in rows(d, "#disks tbody tr")]
    check(got == ex["filter"]["disks"], "filter %r shows %r, wanted %r" % (ex["filter"]["text"], got, ex["filter"]["disks"]))
    flt.clear()
    flt.send_keys(" ")
    flt.clear()

    for case in ex["disk_filters"]:
        got = d.execute_script("return T.filterDisks(arguments[0])", case["text"])
        check(got == case["disks"], "disk filter %r keeps %r, wanted %r" % (case["text"], got, case["disks"]))

    # Open a disk and a folder in it.
    opened = ex["open"]
    d.find_element(By.LINK_TEXT, opened["disk"]).click()
    wait_ready(d)
    check(d.find_element(By.ID, "disk-name").text == opened["disk"], "the disk page names its disk")
    folder = [b for b in d.find_elements(By.CSS_SELECTOR, ".folder") if b.find_element(By.CLASS_NAME, "name").text == opened["folder"]]
    if check(len(folder) == 1, "folder %r on the disk page" % opened["folder"]):
        folder[0].click()
        table = folder[0].find_element(By.XPATH, "..").find_element(By.CSS_SELECTOR, ".inside > .scroll table")
        got = d.execute_script("return [...arguments[0].tBodies[0].rows].map(r => [...r.cells].map(c => c.textContent))", table)
        check(got == opened["files"], "files of %r: %r, wanted %r" % (opened["folder"], got, opened["files"]))
        d.save_screenshot(os.path.join(shots, "site-folder-1280x800.png"))
        folder[0].click()
        check(not table.is_displayed(), "the folder closes again")

    # Every search of the table gives the program's hits, in its order.
    for case in ex["queries"]:
        got = d.execute_async_script(
            "const done = arguments[1]; T.searchAll(arguments[0]).then(h => done(h.map(x => [x.disk, x.folder, x.name])))",
            case["q"])
        check(got == case["hits"], "search %r: %r, wanted %r" % (case["q"], got, case["hits"]))

    # Typed into the box: the count, the hits, and a click on one of them.
    typed = ex["typed"]
    type_find(d, typed["q"])
    count = d.find_element(By.ID, "hit-count").text
    check(count.startswith(str(len(typed["hits"]))), "hit count %r for %d hits" % (count, len(typed["hits"])))
    shown = d.execute_script("return [...document.querySelectorAll('#hit-list li')].map(l => [l.querySelector('.hit-name').textContent, l.querySelector('.hit-where').textContent])")
    want = [[h[2], h[0] + " " + h[1]] for h in typed["hits"]]
    check(shown == want, "hits shown %r, wanted %r" % (shown, want))
    d.save_screenshot(os.path.join(shots, "site-find-1280x800.png"))
    pick = typed["click"]
    d.find_elements(By.CSS_SELECTOR, "#hit-list li a")[pick].click()
    wait_ready(d)
    mark = d.find_elements(By.ID, "mark")
    if check(len(mark) == 1, "the clicked hit is marked in its folder"):
        check(mark[0].find_element(By.CLASS_NAME, "name").text == typed["hits"][pick][2], "the marked file is the hit")
        check(d.find_element(By.ID, "disk-name").text == typed["hits"][pick][0], "the hit's disk is shown")

    # Hostile texts are text: no element made of them, each shown as written
    # (on the disks page and on the hostile disk's page, its folder open).
    go(d, site)
    for text in ex["hostile"][1:3]:
        found = d.execute_script("return document.body.textContent.includes(arguments[0])", text)
        check(found, "the text %r is shown as text in the disks table" % text)
    go(d, site + "#disk=0&dir=1")
    d.save_screenshot(os.path.join(shots, "site-hostile-1280x800.png"))
    for text in ex["hostile"]:
        found = d.execute_script("return document.body.textContent.includes(arguments[0])", text)
        check(found, "the text %r is shown as text" % text)
    check(d.execute_script("return document.querySelectorAll('img, iframe, [onmouseover], [onerror]').length") == 0,
          "no element was made of a catalogue text")

    # Every byte value: the glyphs of a folder of names holding them all.
    glyphs = ex["glyphs"]
    go(d, site + "#disk=%d&dir=%d" % (glyphs["disk"], glyphs["dir"]))
    got = d.execute_script("return [...document.querySelector('li[data-dir=\"%d\"] .inside table').tBodies[0].rows].map(r => r.cells[0].textContent)" % glyphs["dir"])
    check(got == glyphs["names"], "names of every byte value: %r, wanted %r" % (got, glyphs["names"]))

    # The duplicates.
    go(d, site + "#dups")
    groups = d.execute_script("return [...document.querySelectorAll('#dups section')].map(s => [s.querySelector('h2').textContent, [...s.querySelectorAll('tr')].map(r => [...r.cells].map(c => c.textContent))])")
    check(groups == ex["duplicates"], "duplicates %r, wanted %r" % (groups, ex["duplicates"]))
    d.save_screenshot(os.path.join(shots, "site-duplicates-1280x800.png"))

    # A phone.
    set_view(d, 390, 844, True)
    go(d, site)
    d.save_screenshot(os.path.join(shots, "site-disks-390x844.png"))
    type_find(d, typed["q"])
    d.save_screenshot(os.path.join(shots, "site-find-390x844.png"))
    d.find_elements(By.CSS_SELECTOR, "#hit-list li a")[pick].click()
    wait_ready(d)
    d.save_screenshot(os.path.join(shots, "site-folder-390x844.png"))
    width = d.execute_script("return document.documentElement.scrollWidth")
    check(width <= 390, "the phone page is no wider than the phone (%d)" % width)

    # An empty catalogue says so.
    set_view(d, 1280, 800, False)
    go(d, "file://" + os.path.abspath(ex["empty_site"]) + "/index.html")
    empty = d.find_elements(By.ID, "empty")
    check(len(empty) == 1 and "no disk" in empty[0].text, "the empty catalogue's page says so")


if __name__ == "__main__":
    sys.exit(main())
