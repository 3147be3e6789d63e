"use strict";
// The page of a TALLIVER catalogue site. index.html loads this script, then
// the manifest, which calls T.site with the disks table. Every other data
// file is loaded when a view needs it, as a script that calls T.disk or
// T.part with its key: a page opened from file:// may not read its own files
// any other way. Catalogue text reaches the document only as text nodes
// (el() below), never as markup.
(function () {
  const T = {};
  window.T = T;

  // ---- data files -------------------------------------------------------
  const loaded = new Map();
  const waiting = new Map();
  function got(key, body) {
    loaded.set(key, body);
    const calls = waiting.get(key);
    if (!calls) return;
    waiting.delete(key);
    for (const c of calls) c.ok(body);
  }
  T.disk = got;
  T.part = got;
  function need(key) {
    if (loaded.has(key)) return Promise.resolve(loaded.get(key));
    return new Promise(function (ok, fail) {
      let calls = waiting.get(key);
      if (calls) {
        calls.push({ ok, fail });
        return;
      }
      calls = [{ ok, fail }];
      waiting.set(key, calls);
      const s = document.createElement("script");
      s.src = "s/" + key + ".js";
      s.onerror = function () {
        waiting.delete(key);
        for (const c of calls) c.fail(new Error("s/" + key + ".js is missing: write the site again"));
      };
      document.head.appendChild(s);
    });
  }

  // ---- text rules shared with the program -------------------------------
  const SPACE = 32;
  function rtrim(s) {
    let e = s.length;
    while (e > 0 && s.charCodeAt(e - 1) === SPACE) e--;
    return s.slice(0, e);
  }
  // Letters a to z as A to Z, nothing else: the program's one comparison.
  function fold(s) {
    return s.replace(/[a-z]+/g, function (m) { return m.toUpperCase(); });
  }
  // The 8.3 name as DOS writes it: "README  .TXT" as README.TXT, a name
  // without extension ("README      ") as README.
  function shownName(raw) {
    const base = rtrim(raw.slice(0, 8));
    const ext = raw.length > 9 ? rtrim(raw.slice(9, 12)) : "";
    return ext ? base + "." + ext : base;
  }
  function shownFolder(subdir) {
    return subdir === " " ? "\\" : "\\" + subdir;
  }
  // The folder's part of a file's DOS path: "\" for the root, "\A\B\" below.
  function pathPrefix(subdir) {
    return subdir === " " ? "\\" : "\\" + subdir + "\\";
  }
  const NAME_CHARS = new Set(" !#$%&'()-0123456789<>@ABCDEFGHIJKLMNOPQRSTUVWXYZ^_`abcdefghijklmnopqrstuvwxyz{|}".split(""));
  function upperAscii(c) {
    return c >= "a" && c <= "z" ? c.toUpperCase() : c;
  }
  // A find pattern: the base name and the extension (split at the first
  // full stop) in 8 and 3 places, "*" filling the rest of its part with "?",
  // letters folded; null when a part is longer than its places.
  function findPattern(text) {
    const dot = text.indexOf(".");
    const p = "        .   ".split("");
    function part(s, from, width) {
      let at = 0;
      for (const c of s) {
        if (c === "*") {
          while (at < width) p[from + at++] = "?";
          return true;
        }
        if (at === width) return false;
        p[from + at++] = upperAscii(c);
      }
      return true;
    }
    if (!part(dot < 0 ? text : text.slice(0, dot), 0, 8) || !part(dot < 0 ? "" : text.slice(dot + 1), 9, 3)) return null;
    return p.join("");
  }
  // A DOS name in the 12 places of a pattern, folded: README.TXT as "README  .TXT".
  function patternForm(name) {
    const dot = name.indexOf(".");
    const base = dot < 0 ? name : name.slice(0, dot);
    const ext = dot < 0 ? "" : name.slice(dot + 1);
    return fold((base.slice(0, 8) + "        ").slice(0, 8) + "." + (ext.slice(0, 3) + "   ").slice(0, 3));
  }
  // The disk pattern of the One Disk Only field: 11 places, "*" fills with "?".
  function diskPattern(typed) {
    const p = [];
    for (let i = 0; i < typed.length; i++) {
      if (p.length === 11) return null;
      const c = upperAscii(typed.charAt(i));
      if (c === "*") {
        while (p.length < 11) p.push("?");
        if (i + 1 < typed.length) return null;
        break;
      }
      if (c === "?" || NAME_CHARS.has(c)) p.push(c);
    }
    while (p.length < 11) p.push(" ");
    return p.join("");
  }
  function matchDiskPattern(name, pat) {
    if (pat.indexOf("?") < 0 && fold(name) === fold(pat)) return true;
    for (let i = 0; i < 11; i++) {
      const p = pat.charAt(i);
      if (p !== "?" && p !== (i < name.length ? name.charAt(i) : "\0")) return false;
    }
    return true;
  }

  // ---- the manifest -------------------------------------------------------
  let site = null;
  T.site = function (key, body) {
    site = { disks: [], parts: [] };
    for (const line of body.split("\n")) {
      const f = line.split("\t");
      if (f[0] === "D") {
        site.disks.push({
          i: site.disks.length, raw: f[1], name: rtrim(f[1]), date: f[2], desc: rtrim(f[3]),
          files: +f[4], bytes: +f[5], free: +f[6], dirs: +f[7], key: f[8], part: +f[9], longs: +f[10] || 0
        });
      } else if (f[0] === "P") {
        site.parts.push(f[1]);
      }
    }
    start();
  };

  // ---- the document -------------------------------------------------------
  function el(tag, attrs) {
    const e = document.createElement(tag);
    if (attrs) for (const k in attrs) {
      if (k === "text") e.textContent = attrs[k];
      else if (k === "cls") e.className = attrs[k];
      else if (k.startsWith("on")) e.addEventListener(k.slice(2), attrs[k]);
      else e.setAttribute(k, attrs[k]);
    }
    for (let i = 2; i < arguments.length; i++) {
      const c = arguments[i];
      if (c === null || c === undefined) continue;
      e.appendChild(typeof c === "string" ? document.createTextNode(c) : c);
    }
    return e;
  }
  function number(n) {
    return n.toLocaleString("en-US");
  }
  // Date "MM/DD/YY" as a sortable number; years before 80 are 20xx.
  function dateKey(d) {
    const m = /^ ?(\d+)\/(\d+)\/(\d+)$/.exec(d);
    if (!m) return 0;
    const y = +m[3];
    return ((y < 80 ? 2000 + y : 1900 + y) * 100 + +m[1]) * 100 + +m[2];
  }
  function attributeLetters(a) {
    let s = "";
    if (a & 1) s += "R";
    if (a & 2) s += "H";
    if (a & 4) s += "S";
    if (a & 8) s += "V";
    if (a & 16) s += "D";
    if (a & 32) s += "A";
    return s || "-";
  }

  let view, hits, findBox;
  function start() {
    const top = el("header", { id: "top" },
      el("a", { href: "#", cls: "title" }, "TALLIVER catalogue"),
      el("nav", null, el("a", { href: "#", id: "nav-disks" }, "Disks"), el("a", { href: "#dups", id: "nav-dups" }, "Duplicates")),
      findBox = el("input", {
        id: "find", type: "search", autocomplete: "off", spellcheck: "false",
        placeholder: "Find a file: name, \\path\\ or *.TXT", "aria-label": "Find a file on all disks"
      }));
    hits = el("section", { id: "hits", hidden: "" });
    view = el("main", { id: "view" });
    document.body.append(top, hits, view);
    findBox.addEventListener("input", function () { find(findBox.value); });
    findBox.addEventListener("focus", loadParts);
    window.addEventListener("hashchange", route);
    route();
  }

  // Each view sets data-ready on the body once it shows (for whoever waits
  // on the page: a test, a benchmark).
  function route() {
    delete document.body.dataset.ready;
    const h = location.hash.slice(1);
    const args = new URLSearchParams(h);
    findBox.value = "";
    find("");
    if (args.has("disk")) showDisk(+args.get("disk"), args.has("dir") ? +args.get("dir") : 0, args.has("file") ? +args.get("file") : -1);
    else if (h === "dups") showDuplicates();
    else showDisks();
  }

  function problem(text) {
    view.replaceChildren(el("p", { cls: "problem" }, text));
    document.body.dataset.ready = "1";
  }

  // ---- the disks ------------------------------------------------------------
  const COLUMNS = [
    { title: "Disk", key: function (d) { return fold(d.name); }, text: null },
    { title: "Date taken", key: function (d) { return dateKey(d.date); }, text: function (d) { return d.date; } },
    { title: "Description", key: function (d) { return fold(d.desc); }, text: function (d) { return d.desc; }, cls: "wide" },
    { title: "Files", key: function (d) { return d.files; }, text: function (d) { return number(d.files); }, cls: "num" },
    { title: "Bytes", key: function (d) { return d.bytes; }, text: function (d) { return number(d.bytes); }, cls: "num" },
    { title: "Free", key: function (d) { return d.free; }, text: function (d) { return number(d.free); }, cls: "num wide" }
  ];
  let order = { column: 0, down: false };
  let diskFilter = "";
  // The disks a filter text keeps: with "*" or "?" a disk pattern as One Disk
  // Only reads one; else a piece of the name, letter case aside.
  function diskKeeper(text) {
    if (/[*?]/.test(text)) {
      const pat = diskPattern(text);
      return pat === null ? function () { return false; } : function (d) { return matchDiskPattern(d.raw, pat); };
    }
    if (!text) return function () { return true; };
    const f = fold(text);
    return function (d) { return fold(d.name).includes(f); };
  }
  // For tests: the names of the disks a filter text keeps, in catalogue order.
  T.filterDisks = function (text) {
    return site.disks.filter(diskKeeper(text)).map(function (d) { return d.name; });
  };

  function showDisks() {
    document.title = "Disks - TALLIVER catalogue";
    if (site.disks.length === 0) {
      view.replaceChildren(el("h1", null, "Disks"),
        el("p", { cls: "empty", id: "empty" }, "The catalogue holds no disk yet. Take disks (talliver --add, or Add/Update Disk in the program), then write the site again."));
      document.body.dataset.ready = "1";
      return;
    }
    let files = 0, bytes = 0;
    for (const d of site.disks) { files += d.files; bytes += d.bytes; }
    const filter = el("input", {
      id: "filter", type: "search", autocomplete: "off", value: diskFilter,
      placeholder: "Disk name or pattern (GAMES*, DISK??)", "aria-label": "Show the disks whose names match"
    });
    const head = el("tr");
    const body = el("tbody");
    const count = el("p", { cls: "count", id: "disk-count" });
    COLUMNS.forEach(function (c, n) {
      head.appendChild(el("th", { cls: c.cls || "", scope: "col" },
        el("button", { type: "button", onclick: function () { sortBy(n); } }, c.title)));
    });
    function fill() {
      const keep = diskKeeper(diskFilter.trim());
      const c = COLUMNS[order.column];
      const rows = site.disks.filter(keep).sort(function (a, b) {
        const x = c.key(a), y = c.key(b);
        const r = x < y ? -1 : x > y ? 1 : a.i - b.i;
        return order.down ? -r : r;
      });
      head.querySelectorAll("th").forEach(function (th, n) {
        th.setAttribute("aria-sort", n === order.column ? (order.down ? "descending" : "ascending") : "none");
      });
      body.replaceChildren.apply(body, rows.map(function (d) {
        return el("tr", null,
          el("td", null, el("a", { href: "#disk=" + d.i }, d.name || "(no name)")),
          ...COLUMNS.slice(1).map(function (col) { return el("td", { cls: col.cls || "" }, col.text(d)); }));
      }));
      count.textContent = rows.length === site.disks.length
        ? number(site.disks.length) + " disks, " + number(files) + " files, " + number(bytes) + " bytes"
        : number(rows.length) + " of " + number(site.disks.length) + " disks match";
    }
    function sortBy(n) {
      order = { column: n, down: order.column === n ? !order.down : false };
      fill();
    }
    filter.addEventListener("input", function () { diskFilter = filter.value; fill(); });
    fill();
    view.replaceChildren(el("h1", null, "Disks"), filter, count,
      el("div", { cls: "scroll" }, el("table", { id: "disks" }, el("thead", null, head), body)));
    document.body.dataset.ready = "1";
    // For the benchmark: since the page began to load.
    if (!T.firstShownMs) T.firstShownMs = performance.now();
  }

  // ---- one disk as a folder tree ------------------------------------------
  function readDisk(body) {
    const dirs = [];
    let dir = null;
    for (const line of body.split("\n")) {
      if (line === "") continue;
      if (line.charAt(0) === "\t") {
        dir = { subdir: line.slice(1), files: [], children: [], index: dirs.length };
        dirs.push(dir);
        continue;
      }
      const f = line.split("\t");
      dir.files.push({ raw: f[0], size: +f[1], date: f[2], time: f[3], attr: +f[4], long: f[5] || "" });
    }
    // Folders hang from their parents by path; a parent the catalogue lacks
    // stands in without files.
    const byPath = new Map();
    for (const d of dirs) byPath.set(d.subdir, d);
    let root = byPath.get(" ");
    if (!root) {
      root = { subdir: " ", files: [], children: [], index: -1 };
      byPath.set(" ", root);
    }
    function parentOf(d) {
      const cut = d.subdir.lastIndexOf("\\");
      const up = cut < 0 ? " " : d.subdir.slice(0, cut);
      let p = byPath.get(up);
      if (!p) {
        p = { subdir: up, files: [], children: [], index: -1 };
        byPath.set(up, p);
        parentOf(p).children.push(p);
      }
      return p;
    }
    for (const d of dirs) if (d !== root) parentOf(d).children.push(d);
    return { dirs, root };
  }

  const ROWS_AT_ONCE = 500;
  function filesTable(dir, mark) {
    const hasLong = dir.files.some(function (f) { return f.long; });
    const body = el("tbody");
    const table = el("table", { cls: "files" },
      el("thead", null, el("tr", null,
        el("th", { scope: "col" }, "Name"), hasLong ? el("th", { scope: "col", cls: "long" }, "Long name") : null,
        el("th", { scope: "col", cls: "num" }, "Size"), el("th", { scope: "col" }, "Date"),
        el("th", { scope: "col" }, "Time"), el("th", { scope: "col" }, "Attr"))), body);
    let shown = 0;
    const more = el("button", { type: "button", cls: "more" });
    function add() {
      const end = Math.max(Math.min(dir.files.length, shown + ROWS_AT_ONCE), mark + 1);
      for (; shown < end; shown++) {
        const f = dir.files[shown];
        const row = el("tr", shown === mark ? { cls: "mark", id: "mark" } : null,
          // On a narrow screen the long name stands under the 8.3 one.
          el("td", { cls: "name" }, shownName(f.raw), f.long ? el("span", { cls: "long-under" }, f.long) : null),
          hasLong ? el("td", { cls: "long" }, f.long) : null,
          el("td", { cls: "num" }, String(f.size)), el("td", null, f.date), el("td", null, f.time),
          el("td", { title: "attribute byte " + f.attr }, attributeLetters(f.attr)));
        body.appendChild(row);
      }
      more.hidden = shown >= dir.files.length;
      more.textContent = "Show " + number(Math.min(ROWS_AT_ONCE, dir.files.length - shown)) + " more of " + number(dir.files.length - shown);
    }
    more.addEventListener("click", add);
    add();
    return el("div", { cls: "scroll" }, table, more);
  }

  function folderNode(dir, open, target, mark) {
    const name = dir.subdir === " " ? "\\" : dir.subdir.slice(dir.subdir.lastIndexOf("\\") + 1);
    const count = dir.files.length === 1 ? "1 file" : number(dir.files.length) + " files";
    const longName = dir.longPath ? dir.longPath.slice(dir.longPath.lastIndexOf("\\") + 1) : "";
    const toggle = el("button", { type: "button", cls: "folder", "aria-expanded": "false" },
      el("span", { cls: "name" }, name), longName ? el("span", { cls: "long" }, longName) : null,
      el("span", { cls: "files" }, count));
    const inside = el("div", { cls: "inside", hidden: "" });
    const li = el("li", { "data-dir": String(dir.index) }, toggle, inside);
    let made = false;
    function set(on) {
      toggle.setAttribute("aria-expanded", on ? "true" : "false");
      inside.hidden = !on;
      if (!on || made) return;
      made = true;
      // The folder's own files first, right under its row: after the
      // subfolders they would read as the last subfolder's.
      if (dir.files.length) inside.appendChild(filesTable(dir, dir === target ? mark : -1));
      const sub = dir.children.slice().sort(function (a, b) { return a.subdir < b.subdir ? -1 : 1; });
      if (sub.length) inside.appendChild(el("ul", { cls: "tree" }, ...sub.map(function (d) {
        return folderNode(d, target.subdir.startsWith(d.subdir + "\\"), target, mark);
      })));
    }
    toggle.addEventListener("click", function () { set(toggle.getAttribute("aria-expanded") !== "true"); });
    if (open || dir === target) set(true);
    return li;
  }

  function showDisk(i, dirIndex, mark) {
    const d = site.disks[i];
    if (!d) return problem("There is no disk " + i + " in this catalogue.");
    document.title = d.name + " - TALLIVER catalogue";
    view.replaceChildren(el("p", { cls: "loading" }, "Loading " + d.name + " ..."));
    // Long names are kept once, in the search part that holds the disk.
    Promise.all([need(d.key), d.longs ? partRead(d.part) : null]).then(function (got) {
      const disk = readDisk(got[0]);
      if (got[1]) takeLongNames(disk, got[1], d.i);
      const target = disk.dirs[dirIndex] || disk.root;
      const facts = el("dl", { cls: "facts" },
        el("dt", null, "Date taken"), el("dd", null, d.date),
        el("dt", null, "Description"), el("dd", null, d.desc || "(none)"),
        el("dt", null, "Files"), el("dd", null, number(d.files) + " in " + number(d.dirs) + (d.dirs === 1 ? " folder" : " folders")),
        el("dt", null, "Bytes"), el("dd", null, number(d.bytes)),
        el("dt", null, "Free"), el("dd", null, number(d.free)));
      const tree = el("ul", { cls: "tree", id: "tree" },
        folderNode(disk.root, true, target, mark));
      view.replaceChildren(el("p", { cls: "back" }, el("a", { href: "#" }, "All disks")),
        el("h1", { id: "disk-name" }, d.name || "(no name)"), facts, tree);
      const m = document.getElementById("mark") || tree.querySelector('[data-dir="' + target.index + '"]');
      if (m && target !== disk.root) m.scrollIntoView({ block: "center" });
      document.body.dataset.ready = "1";
    }, function (e) { problem(e.message); });
  }

  // ---- the search index ---------------------------------------------------
  const parts = [];
  let partsLoading = null;
  // Names folded into one text, each ended by a line feed, and where each starts.
  function joined(names) {
    const starts = new Int32Array(names.length + 1);
    let at = 0;
    for (let i = 0; i < names.length; i++) {
      starts[i] = at;
      at += names[i].length + 1;
    }
    starts[names.length] = at;
    return [fold(names.join("\n")) + "\n", starts];
  }
  function readPart(p, body) {
    const P = {
      p, raw: [], long: [], dirDisk: [], dirIndex: [], dirPrefix: [], dirPrefixFold: [], dirLong: [], dirLongFold: [],
      dirFirst: [], slashDir: [], slashFile: []
    };
    let longs = 0;
    const diskIds = [];
    for (const d of site.disks) if (d.part === p) diskIds.push(d.i);
    let disk = -1, dirInDisk = 0;
    const lines = body.split("\n");
    const shown = [];
    for (const line of lines) {
      if (line === "") continue;
      if (line.charAt(0) === "\t") {
        if (line.charAt(1) === "\t") {
          const tab = line.indexOf("\t", 2);
          const subdir = tab < 0 ? line.slice(2) : line.slice(2, tab);
          const longPath = tab < 0 ? "" : line.slice(tab + 1);
          P.dirLong.push(longPath);
          P.dirLongFold.push(longPath ? fold("\\" + longPath + "\\") : "");
          P.dirDisk.push(diskIds[disk]);
          P.dirIndex.push(dirInDisk++);
          P.dirPrefix.push(pathPrefix(subdir));
          P.dirPrefixFold.push(fold(pathPrefix(subdir)));
          P.dirFirst.push(P.raw.length);
          P.slashDir.push(false);
        } else {
          disk++;
          dirInDisk = 0;
        }
        continue;
      }
      const tab = line.indexOf("\t");
      const raw = tab < 0 ? line : line.slice(0, tab);
      if (tab >= 0) {
        P.long[P.raw.length] = line.slice(tab + 1);
        longs++;
      }
      const s = shownName(raw);
      // A name with a backslash is checked whole in a path search.
      const slash = s.indexOf("\\") >= 0 || (tab >= 0 && line.indexOf("\\", tab) >= 0);
      P.slashFile.push(slash);
      if (slash) P.slashDir[P.slashDir.length - 1] = true;
      P.raw.push(raw);
      shown.push(s);
    }
    P.dirFirst.push(P.raw.length);
    P.shown = shown;
    [P.fold, P.starts] = joined(shown);
    if (longs) {
      const names = [];
      for (let i = 0; i < shown.length; i++) names.push(P.long[i] || "");
      [P.longFold, P.longStarts] = joined(names);
    }
    // Each name in the 12 places of a pattern. A full 12-character field
    // without a full stop in its base is that already (position 9 is never
    // compared); any other is made from its DOS name.
    const forms = new Array(P.raw.length);
    for (let i = 0; i < P.raw.length; i++) {
      const raw = P.raw[i];
      forms[i] = raw.length === 12 && raw.lastIndexOf(".", 7) < 0 ? raw : patternForm(shown[i]);
    }
    P.forms = fold(forms.join(""));
    return P;
  }
  function partRead(p) {
    if (parts[p]) return Promise.resolve(parts[p]);
    return need(site.parts[p]).then(function (body) {
      if (!parts[p]) parts[p] = readPart(p, body);
      return parts[p];
    });
  }
  function takeLongNames(disk, P, diskIndex) {
    let first = P.dirDisk.indexOf(diskIndex);
    if (first < 0) return;
    disk.dirs.forEach(function (dir, j) {
      const from = P.dirFirst[first + j];
      dir.longPath = P.dirLong[first + j];
      dir.files.forEach(function (f, k) { f.long = P.long[from + k] || ""; });
    });
  }
  function loadParts() {
    if (partsLoading) return partsLoading;
    partsLoading = Promise.all(site.parts.map(function (key, p) {
      return partRead(p).then(function () {
        if (query) find(query);
      });
    }));
    partsLoading.catch(function (e) { problem(e.message); });
    return partsLoading;
  }
  function partsReady() {
    let n = 0;
    for (let p = 0; p < site.parts.length; p++) if (parts[p]) n++;
    return n;
  }

  // The numbers of the names (joined in text, each at its start) that hold piece.
  function piecesIn(text, starts, piece, out) {
    let pos = text.indexOf(piece), id = 0;
    while (pos >= 0) {
      while (starts[id + 1] <= pos) id++;
      out.push(id);
      pos = text.indexOf(piece, starts[id + 1]);
    }
    return out;
  }
  // Hits of one part, file numbers in catalogue order.
  function searchPart(P, q) {
    const out = [];
    if (q.kind === "pattern") {
      const forms = P.forms;
      const want = [];
      for (let k = 0; k < 12; k++) if (k !== 8 && q.pattern.charCodeAt(k) !== 63) want.push(k, q.pattern.charCodeAt(k));
      for (let i = 0, at = 0; i < P.raw.length; i++, at += 12) {
        let k = 0;
        while (k < want.length && forms.charCodeAt(at + want[k]) === want[k + 1]) k += 2;
        if (k === want.length) out.push(i);
      }
    } else if (q.kind === "path") {
      // Three paths of a file are searched, as the program's find does: the
      // DOS path; the path in long names with the long name, or else the 8.3
      // one; and, without long names on the way, the DOS directory with the
      // long name. A piece found in a path whose file name holds no
      // backslash lies in the directory part whole, or is its end (head)
      // and the start of the name (tail).
      for (let d = 0; d < P.dirFirst.length - 1; d++) {
        const first = P.dirFirst[d], end = P.dirFirst[d + 1];
        const pf = P.dirPrefixFold[d], lf = P.dirLongFold[d];
        if (pf.includes(q.text) || (lf && lf.includes(q.text))) {
          for (let i = first; i < end; i++) out.push(i);
          continue;
        }
        const dosHead = pf.endsWith(q.head), longHead = lf !== "" && lf.endsWith(q.head);
        if (!dosHead && !longHead && !P.slashDir[d]) continue;
        for (let i = first; i < end; i++) {
          const hasLong = P.long[i] !== undefined;
          if (P.slashFile[i]) {
            const long = hasLong ? fold(P.long[i]) : "";
            const name = P.fold.slice(P.starts[i], P.starts[i + 1] - 1);
            if ((pf + name).includes(q.text) || (lf && (lf + (long || name)).includes(q.text)) ||
                (!lf && long && (pf + long).includes(q.text))) out.push(i);
          } else if ((dosHead && P.fold.startsWith(q.tail, P.starts[i])) ||
                     (longHead && (hasLong ? P.longFold.startsWith(q.tail, P.longStarts[i])
                                           : P.fold.startsWith(q.tail, P.starts[i]))) ||
                     (!lf && hasLong && dosHead && P.longFold.startsWith(q.tail, P.longStarts[i]))) {
            out.push(i);
          }
        }
      }
    } else {
      piecesIn(P.fold, P.starts, q.text, out);
      // A piece of the long name as well: both lists are in order, merged.
      if (P.longFold) {
        const more = piecesIn(P.longFold, P.longStarts, q.text, []);
        if (more.length) {
          const merged = [];
          let a = 0, b = 0;
          while (a < out.length || b < more.length) {
            const x = a < out.length ? out[a] : Infinity, y = b < more.length ? more[b] : Infinity;
            merged.push(Math.min(x, y));
            if (x <= y) a++;
            if (y <= x) b++;
          }
          return merged;
        }
      }
    }
    return out;
  }
  // The program's find: with a backslash a piece of the whole DOS path;
  // else with "*" or "?" a pattern of the 8.3 name; else a piece of the name.
  function readQuery(text) {
    const f = fold(text);
    if (text.indexOf("\\") >= 0) {
      const cut = f.lastIndexOf("\\") + 1;
      return { kind: "path", text: f, head: f.slice(0, cut), tail: f.slice(cut) };
    }
    if (/[*?]/.test(text)) return { kind: "pattern", pattern: findPattern(text) };
    return { kind: "text", text: f };
  }
  function dirOf(P, i) {
    let lo = 0, hi = P.dirFirst.length - 2;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (P.dirFirst[mid] <= i) lo = mid; else hi = mid - 1;
    }
    return lo;
  }
  function describeHit(P, i) {
    const d = dirOf(P, i);
    const disk = site.disks[P.dirDisk[d]];
    return {
      disk: disk.name, diskIndex: disk.i, dir: P.dirIndex[d], file: i - P.dirFirst[d],
      folder: P.dirPrefix[d].length > 1 ? P.dirPrefix[d].slice(0, -1) : "\\", name: P.shown[i],
      long: P.long[i] || ""
    };
  }

  // Every hit of text over the loaded parts, in catalogue order.
  function searchLoaded(text) {
    const q = readQuery(text);
    const found = [];
    let total = 0;
    // An empty text matches nothing, as in the program's find.
    if (text === "" || (q.kind === "pattern" && q.pattern === null)) return { q, found, total };
    for (let p = 0; p < site.parts.length; p++) {
      if (!parts[p]) continue;
      const ids = searchPart(parts[p], q);
      total += ids.length;
      found.push({ P: parts[p], ids });
    }
    return { q, found, total };
  }
  // For tests and benchmarks: the hits once the whole index is in.
  T.searchAll = function (text) {
    return loadParts().then(function () {
      const r = searchLoaded(text);
      const list = [];
      for (const f of r.found) for (const i of f.ids) list.push(describeHit(f.P, i));
      return list;
    });
  };

  const HITS_AT_ONCE = 100;
  let query = "";
  // For the benchmark: the last keystroke's search and the hits it drew.
  T.lastFindMs = 0;
  function find(text) {
    query = text;
    if (!text) {
      hits.hidden = true;
      hits.replaceChildren();
      view.hidden = false;
      return;
    }
    loadParts();
    const began = performance.now();
    const r = searchLoaded(text);
    const ready = partsReady();
    const all = ready === site.parts.length;
    let head;
    if (r.q.kind === "pattern" && r.q.pattern === null)
      head = "A name pattern holds 8 places, the full stop and 3 (\"*\" fills the rest of a part).";
    else if (r.total === 0 && all)
      head = "No file matches.";
    else
      head = number(r.total) + (r.total === 1 ? " file matches" : " files match") +
        (all ? "" : " so far (index " + ready + " of " + site.parts.length + " parts loaded)");
    const list = el("ol", { cls: "hits", id: "hit-list" });
    let shown = 0;
    const more = el("button", { type: "button", cls: "more" });
    function add() {
      let skip = shown, left = HITS_AT_ONCE;
      for (const f of r.found) {
        if (skip >= f.ids.length) { skip -= f.ids.length; continue; }
        for (let k = skip; k < f.ids.length && left > 0; k++, left--) {
          const h = describeHit(f.P, f.ids[k]);
          list.appendChild(el("li", null,
            el("a", { href: "#disk=" + h.diskIndex + "&dir=" + h.dir + "&file=" + h.file },
              el("span", { cls: "hit-name" }, h.name),
              el("span", { cls: "hit-where" }, h.disk + " " + h.folder),
              el("span", { cls: "hit-long" }, h.long))));
          shown++;
        }
        skip = 0;
        if (left === 0) break;
      }
      more.hidden = shown >= r.total;
      more.textContent = "Show more (" + number(r.total - shown) + " left)";
    }
    more.addEventListener("click", add);
    add();
    hits.replaceChildren(el("p", { cls: "count", id: "hit-count" }, head), list, more);
    hits.hidden = false;
    view.hidden = true;
    T.lastFindMs = performance.now() - began;
  }

  // ---- duplicates ---------------------------------------------------------
  const GROUPS_AT_ONCE = 100;
  function showDuplicates() {
    document.title = "Duplicates - TALLIVER catalogue";
    view.replaceChildren(el("h1", null, "Duplicate files"), el("p", { cls: "loading", id: "dup-progress" }, "Loading the search index ..."));
    loadParts().then(function () {
      // A name that occurs more than once anywhere, on several disks or in
      // several folders of one disk; letter case aside, as the program compares.
      const groups = new Map();
      for (const P of parts) {
        for (let i = 0; i < P.raw.length; i++) {
          const k = fold(P.raw[i]);
          const g = groups.get(k);
          if (g === undefined) groups.set(k, [P, i]);
          else g.push(P, i);
        }
      }
      const names = [];
      let members = 0;
      for (const [k, g] of groups) if (g.length > 2) { names.push(k); members += g.length / 2; }
      names.sort();
      const list = el("div", { id: "dups" });
      let shown = 0;
      const more = el("button", { type: "button", cls: "more" });
      function add() {
        for (const k of names.slice(shown, shown + GROUPS_AT_ONCE)) {
          const g = groups.get(k);
          const rows = el("tbody");
          for (let j = 0; j < g.length; j += 2) {
            const h = describeHit(g[j], g[j + 1]);
            rows.appendChild(el("tr", null,
              el("td", null, el("a", { href: "#disk=" + h.diskIndex }, h.disk)),
              el("td", null, el("a", { href: "#disk=" + h.diskIndex + "&dir=" + h.dir + "&file=" + h.file }, h.folder)),
              el("td", null, h.name)));
          }
          list.appendChild(el("section", { cls: "group" }, el("h2", null, describeHit(g[0], g[1]).name), el("table", { cls: "files" }, rows)));
        }
        shown = Math.min(names.length, shown + GROUPS_AT_ONCE);
        more.hidden = shown >= names.length;
        more.textContent = "Show more (" + number(names.length - shown) + " names left)";
      }
      more.addEventListener("click", add);
      add();
      view.replaceChildren(el("h1", null, "Duplicate files"),
        el("p", { cls: "count", id: "dup-count" }, names.length === 0 ? "No file name occurs twice." :
          (names.length === 1 ? "1 name occurs" : number(names.length) + " names occur") +
          " more than once, " + number(members) + " files in all"),
        list, more);
      document.body.dataset.ready = "1";
    });
  }
})();
