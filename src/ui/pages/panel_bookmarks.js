// ----- the bookmark editor, under the star: name, folder, Remove and Done.
// The page is bookmarked before this opens, so closing it any way keeps the
// bookmark; only Remove takes it away.
(function () {
  var box = $('bmedit');
  var head = el('div', 'bmh');
  var name = el('input', 'fld');
  name.id = 'bmname';
  name.spellcheck = false;
  name.autocomplete = 'off';
  var where = el('select', 'fld');
  where.id = 'bmdir';
  var lname = el('label', 'bml'), ldir = el('label', 'bml');
  var rm = el('button', 'btn2'), done = el('button', 'btn2 pri');
  rm.id = 'bmrm';
  done.id = 'bmdone';
  var acts = el('div', 'bmacts');
  acts.append(rm, done);
  box.append(head, lname, name, ldir, where, acts);

  var url = P.get('u') || '', folder = String(num(P.get('f'))), FOLDERS = null;
  name.value = P.get('n') || '';
  function finish() {
    send({ t: 'bm_edit', u: url, name: name.value.trim(), folder: num(where.value) });
    send({ t: 'closepop' });
  }
  rm.addEventListener('click', function () { send({ t: 'bm_edit', u: url, remove: true }); send({ t: 'closepop' }); });
  done.addEventListener('click', finish);
  name.addEventListener('keydown', function (e) { if (e.key === 'Enter') { e.preventDefault(); finish(); } });
  where.addEventListener('change', function () { folder = where.value; });

  // Every folder, each shown under the path of folders it lies in.
  function folderRows(all) {
    var byId = {}, out = [];
    all.forEach(function (b) { if (b && num(b.dir) > 0) byId[num(b.dir)] = b; });
    Object.keys(byId).forEach(function (id) {
      var names = [], seen = {}, cur = byId[id];
      while (cur && !seen[cur.dir]) { seen[cur.dir] = 1; names.unshift(str(cur.title)); cur = byId[num(cur.folder)]; }
      out.push([id, names.join(' › ')]);
    });
    out.sort(function (a, b) { return a[1].localeCompare(b[1]); });
    return out;
  }
  function drawBmedit() {
    head.textContent = P.get('new') === '1' ? L.bm_added : L.bm_edit;
    lname.textContent = L.bm_name;
    ldir.textContent = L.bm_folder;
    rm.textContent = L.bm_remove;
    done.textContent = L.bm_done;
    where.replaceChildren();
    where.appendChild(opt2('0', L.bm_bar));
    (FOLDERS || []).forEach(function (f) { where.appendChild(opt2(f[0], f[1])); });
    if (!where.querySelector('option[value="' + folder + '"]')) where.appendChild(opt2(folder, '…'));
    where.value = folder;
  }
  function opt2(v, label) { var o = el('option', '', label); o.value = v; return o; }
  DRAW.bmedit = drawBmedit;
  FITS.bmedit = 1;
  if (kind === 'bmedit') {
    fetch('/data/library', { cache: 'no-store' }).then(function (r) { return r.json(); }).then(function (d) {
      FOLDERS = folderRows(d && Array.isArray(d.bookmarks) ? d.bookmarks : []);
      drawBmedit();
      fit();
    }).catch(function () { /* the top level alone stays offered */ });
    setTimeout(function () { name.focus(); name.select(); }, 60);
  }
})();

// ----- under a bar item: a folder's entries (a subfolder opens in place), or
// the item's menu (open in a new or private tab, edit, delete).
(function () {
  var box = $('bmbar');
  var mode = P.get('m') === 'menu' ? 'menu' : 'folder';
  var dir = num(P.get('dir')), url = P.get('u') || '', ALL = null;
  function entries(id) { return (ALL || []).filter(function (b) { return b && num(b.folder) === id; }); }
  function drawFolder() {
    box.replaceChildren();
    var list = entries(dir);
    if (ALL && !list.length) box.appendChild(el('div', 'bmempty', L.bm_emptyf));
    list.forEach(function (b) {
      var isDir = num(b.dir) > 0, u = str(b.url);
      var r = el('button', 'm bmrow');
      r.appendChild(isDir ? svg(FOLDER_SVG) : siteIcon('', bare(host(u))));
      r.appendChild(el('span', '', str(b.title) || u));
      r.title = isDir ? str(b.title) : str(b.title) + '\n' + u;
      r.addEventListener('mousedown', function (ev) {
        if (isDir) { ev.preventDefault(); dir = num(b.dir); drawFolder(); fit(); return; }
        if (ev.button === 1) { ev.preventDefault(); send({ t: 'open', v: u }); send({ t: 'closepop' }); }
      });
      if (!isDir) r.addEventListener('click', function () { send({ t: 'go', v: u }); });
      box.appendChild(r);
    });
  }
  function drawMenu() {
    box.replaceChildren();
    var close = function (m) { return function () { send(m); send({ t: 'closepop' }); }; };
    if (dir) {
      box.append(row(L.bm_openf, '', function () { mode = 'folder'; drawBar(); fit(); }), sep(),
        row(L.bm_delf, '', close({ t: 'bm_folder', op: 'del', id: dir })));
    } else {
      box.append(row(L.bm_newtab, '', close({ t: 'open', v: url })),
        row(L.bm_private, '', close({ t: 'private', v: url })), sep(),
        row(L.bm_editi, '', function () { send({ t: 'bm_editor', u: url }); }),
        row(L.bm_remove, '', close({ t: 'bm_edit', u: url, remove: true })));
    }
  }
  var FOLDER_SVG = '<path d="M2.5 5.5a1 1 0 0 1 1-1h4l2 2h7a1 1 0 0 1 1 1v8a1 1 0 0 1-1 1h-13a1 1 0 0 1-1-1z"/>';
  function drawBar() { if (mode === 'menu') drawMenu(); else drawFolder(); }
  DRAW.bmbar = drawBar;
  FITS.bmbar = 1;
  if (kind === 'bmbar' && mode === 'folder') {
    fetch('/data/library', { cache: 'no-store' }).then(function (r) { return r.json(); }).then(function (d) {
      ALL = d && Array.isArray(d.bookmarks) ? d.bookmarks : [];
      drawBar();
      fit();
    }).catch(function () { ALL = []; drawBar(); });
  }
})();
