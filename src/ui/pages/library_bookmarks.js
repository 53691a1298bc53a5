// ----- bookmarks as folders: the open folder's entries in their order, a
// path back up, new folders, renaming in place, and dragging an entry onto
// a folder (into it), onto another entry (before it) or onto the path (up).
var bmDir = 0, bmEditing = 0, bmDragged = null;
function bmFolders() {
  var by = {};
  D.bookmarks.forEach(function (b) { if (b && num(b.dir) > 0) by[num(b.dir)] = b; });
  return by;
}
function num(v) { return typeof v === 'number' && isFinite(v) && v > 0 ? v : 0; }
function bmReload() {
  setTimeout(function () {
    fetch('/data/library', { cache: 'no-store' }).then(function (r) { return r.json(); }).then(function (d) {
      if (d && Array.isArray(d.bookmarks)) { D.bookmarks = d.bookmarks; render(); }
    }).catch(function () { /* keep the list as it was */ });
  }, 120);
}
function bmRef(e) { return num(e.dir) ? { dir: num(e.dir) } : { u: str(e.url) }; }
function bmDropOn(node, onto) {
  node.addEventListener('dragover', function (ev) {
    if (!bmDragged) return;
    ev.preventDefault();
    node.classList.add('over');
  });
  node.addEventListener('dragleave', function () { node.classList.remove('over'); });
  node.addEventListener('drop', function (ev) {
    ev.preventDefault();
    node.classList.remove('over');
    if (!bmDragged) return;
    var m = Object.assign({ t: 'bm_move' }, bmRef(bmDragged), onto);
    bmDragged = null;
    send(m);
    bmReload();
  });
}
function bmDraggable(node, e) {
  node.draggable = true;
  node.addEventListener('dragstart', function (ev) {
    bmDragged = e;
    ev.dataTransfer.effectAllowed = 'move';
    ev.dataTransfer.setData('text/plain', str(e.url) || str(e.title));
  });
  node.addEventListener('dragend', function () { bmDragged = null; });
}
function bmNameField(value, done) {
  var f = el('input', 'bmin');
  f.value = value;
  f.spellcheck = false;
  f.addEventListener('keydown', function (ev) {
    if (ev.key === 'Enter') { ev.preventDefault(); done(f.value.trim()); }
    else if (ev.key === 'Escape') { ev.preventDefault(); done(''); }
  });
  f.addEventListener('blur', function () { done(f.value.trim()); });
  setTimeout(function () { f.focus(); f.select(); }, 0);
  return f;
}
function drawBookmarks(list, rows, q) {
  var by = bmFolders();
  if (bmDir && !by[bmDir]) bmDir = 0;
  var bar = el('div', 'bmpath');
  var trail = [], cur = bmDir, seen = {};
  while (cur && by[cur] && !seen[cur]) { seen[cur] = 1; trail.unshift(by[cur]); cur = num(by[cur].folder); }
  [{ title: L.bm_top, dir: 0 }].concat(trail).forEach(function (f, i) {
    if (i) bar.appendChild(el('span', 'sep', '›'));
    var c = el('button', 'crumb' + (num(f.dir) === bmDir ? ' cur' : ''), str(f.title));
    c.addEventListener('click', function () { bmDir = num(f.dir); $('q').value = ''; render(); });
    bmDropOn(c, { parent: num(f.dir) });
    bar.appendChild(c);
  });
  var add = el('button', 'show bmnew', L.bm_newf);
  add.addEventListener('click', function () { bmEditing = -1; render(); });
  bar.appendChild(add);
  list.appendChild(bar);

  var here = q ? rows.filter(function (e) { return !num(e.dir); })
    : D.bookmarks.filter(function (e) { return e && num(e.folder) === bmDir; });
  var bc = el('div', 'card');
  if (bmEditing === -1) {
    var nr = el('div', 'e');
    nr.append(folderTile(), bmNameField('', function (name) {
      if (bmEditing !== -1) return;
      bmEditing = 0;
      if (name) { send({ t: 'bm_folder', op: 'add', name: name, parent: bmDir }); bmReload(); } else render();
    }));
    bc.appendChild(nr);
  }
  here.forEach(function (e) {
    var r = el('div', 'e'), tx = el('div', 'tx');
    if (num(e.dir)) {
      var id = num(e.dir);
      var n = D.bookmarks.filter(function (x) { return x && num(x.folder) === id; }).length;
      if (bmEditing === id) {
        tx.appendChild(bmNameField(str(e.title), function (name) {
          if (bmEditing !== id) return;
          bmEditing = 0;
          if (name && name !== str(e.title)) { send({ t: 'bm_folder', op: 'rename', id: id, name: name }); bmReload(); } else render();
        }));
      } else {
        var open = el('button', 'tt fold', str(e.title));
        open.addEventListener('click', function () { bmDir = id; render(); });
        tx.append(open, el('div', 'sm', n === 1 ? L.bm_item1 : L.bm_items.replace('{n}', n)));
      }
      var ren = el('button', 'del', '✎');
      ren.title = L.bm_rename;
      ren.addEventListener('click', function () { bmEditing = id; render(); });
      r.append(folderTile(), tx, ren, del(function () { send({ t: 'bm_folder', op: 'del', id: id }); bmReload(); }));
      bmDropOn(r, { parent: id });
    } else {
      var url = str(e.url);
      tx.append(title(str(e.title) || url, url), el('div', 'sm', url));
      r.append(siteTile(hostOr(url)), tx, del(function () {
        send({ t: 'bm_del', v: url });
        var i = D.bookmarks.indexOf(e);
        if (i >= 0) D.bookmarks.splice(i, 1);
        render();
      }));
      bmDropOn(r, { parent: num(e.folder), bu: url });
    }
    if (!q) bmDraggable(r, e);
    bc.appendChild(r);
  });
  if (!here.length && bmEditing !== -1) bc.appendChild(el('div', 'empty', q ? L.nomatch : (bmDir ? L.bm_emptyf : L.none_b)));
  list.appendChild(bc);
}
function folderTile() {
  var s = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
  s.setAttribute('viewBox', '0 0 20 20');
  s.setAttribute('class', 'ic ft');
  var markup = '<path d="M2.5 5.5a1 1 0 0 1 1-1h4l2 2h7a1 1 0 0 1 1 1v8a1 1 0 0 1-1 1h-13a1 1 0 0 1-1-1z"/>';
  s.innerHTML = markup;  // a constant drawing, never outside text
  return s;
}
