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
