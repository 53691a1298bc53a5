function ctxPos(e) { return { x: e.clientX, y: document.body.classList.contains('side') ? e.clientY : 0 }; }

function drawChip(g, folded) {
  var c = document.createElement('div');
  c.className = 'gchip';
  var name = typeof g.name === 'string' ? g.name : '';
  var txt = (SIDE ? (folded ? '▸ ' : '▾ ') : '') + name;
  if (!name && !SIDE) c.classList.add('dot');
  c.textContent = txt;
  c.title = (name || L.grp) + ' - ' + L.grpclick;
  c.addEventListener('click', function () { send({ t: 'gchip', n: g.n }); });
  c.addEventListener('contextmenu', function (e) {
    e.preventDefault();
    var p = ctxPos(e);
    send({ t: 'gedit', n: g.n, x: p.x, y: p.y });
  });
  return c;
}

function drawTab(t) {
  var id = t.id, url = typeof t.url === 'string' ? t.url : '';
  var el = document.createElement('div');
  el.className = 'tab';
  el.dataset.id = String(id);
  if (t.grp) el.classList.add('g' + t.grp);
  if (t.pin) el.classList.add('pin');
  if (t.on) el.classList.add('on');
  if (t.st === 'asleep') el.classList.add('zz');
  if (t.st === 'off') el.classList.add('off');
  var internal = url.indexOf(INT) === 0;
  var title = internal ? internalTitle(url, t.title) : (t.title || host(url) || L.nt);
  var tip = title;
  if (t.priv) tip += '\n' + L.privtab;
  if (t.st === 'asleep') tip += '\n' + L.zz;
  else if (t.st === 'off') tip += '\n' + L.off;
  el.title = tip;

  var ico = document.createElement('span');
  ico.className = 'ico';
  if (t.load) {
    var sp = document.createElement('span');
    sp.className = 'spin';
    ico.appendChild(sp);
  } else if (t.priv) {
    ico.appendChild(svg(ICON.mask));
  } else if (t.icon) {
    var img = document.createElement('img');
    img.alt = '';
    img.draggable = false;
    img.onerror = function () { ico.replaceChildren(badge(letter(t.title, url))); };
    img.src = t.icon;
    ico.appendChild(img);
  } else {
    ico.appendChild(badge(internal ? 'T' : letter(t.title, url)));
  }
  el.appendChild(ico);

  var tt = document.createElement('span');
  tt.className = 'tt';
  tt.textContent = title;
  el.appendChild(tt);

  if (t.mute || t.audio) {
    var mu = document.createElement('button');
    mu.className = 'mu' + (t.mute ? '' : ' snd');
    mu.title = t.mute ? 'Unmute tab' : 'Mute tab';
    mu.appendChild(svg(t.mute ? ICON.muted : ICON.sound));
    mu.addEventListener('mousedown', function (e) { e.stopPropagation(); });
    mu.addEventListener('click', function (e) { e.stopPropagation(); send({ t: 'tab', id: id, v: 'mute' }); });
    el.appendChild(mu);
  }
  var x = document.createElement('button');
  x.className = 'x';
  x.title = L.close;
  x.appendChild(svg(ICON.x));
  x.addEventListener('mousedown', function (e) { e.stopPropagation(); });
  x.addEventListener('click', function (e) { e.stopPropagation(); closeAnim(el, id); });
  el.appendChild(x);

  if (!seen.has(id)) {
    seen.add(id);
    if (seenInit) el.classList.add('new');
  }

  el.addEventListener('mousedown', function (e) {
    if (e.button === 0 && !t.on) send({ t: 'sel', id: id });
    if (e.button === 1) e.preventDefault();  // no autoscroll
  });
  el.addEventListener('auxclick', function (e) {
    if (e.button === 1) closeAnim(el, id);
  });
  el.addEventListener('contextmenu', function (e) {
    e.preventDefault();
    var p = ctxPos(e);
    send({ t: 'tabmenu', id: id, x: p.x, y: p.y });
  });
  el.draggable = true;
  el.addEventListener('dragstart', function (e) { e.dataTransfer.setData('text/plain', String(id)); e.dataTransfer.effectAllowed = 'move'; });
  el.addEventListener('dragover', function (e) { if (ownDrag) { e.preventDefault(); el.classList.add('drop'); } });
  el.addEventListener('dragleave', function () { el.classList.remove('drop'); });
  el.addEventListener('drop', function (e) {
    if (!ownDrag) return;  // a link from a page: the strip's own handler below
    e.preventDefault();
    el.classList.remove('drop');
    var s = e.dataTransfer.getData('text/plain');
    if (!/^\d{1,15}$/.test(s)) return;  // only our own tab ids, never dropped text
    var from = Number(s);
    if (from !== id) send({ t: 'move', id: from, onto: id });
  });
  return el;
}

// A link dragged in from a page or another program: over the middle of a
// tab it loads there, near a tab's edge or past the last tab a new tab
// opens at that place, as the mark shows. Our own tab drags are moves (above).
// The engine waits only briefly for the page's answer to each move before it
// decides whether a drop may land, so the answer must be quick: the tabs'
// places are measured once per drag (again when the strip is drawn anew),
// and the mark is moved only when the place changes.
var dropMark = document.createElement('div');
dropMark.id = 'dropmark';
document.body.appendChild(dropMark);
var dropPlaces = null, dropPlacesFor = null, dropShown = '';
function measureDropPlaces() {
  if (dropPlaces && dropPlacesFor === lastTabs) return dropPlaces;
  var side = document.body.classList.contains('side'), order = (lastTabs || []).map(function (t) { return t && t.id; });
  dropPlaces = Array.prototype.map.call(strip.querySelectorAll('.tab'), function (el) {
    var r = el.getBoundingClientRect(), id = Number(el.dataset.id);
    return { id: id, at: order.indexOf(id), a: side ? r.top : r.left, len: side ? r.height : r.width, r: r };
  });
  dropPlaces.count = order.length;
  dropPlacesFor = lastTabs;
  return dropPlaces;
}
function dropSpot(e) {
  var places = measureDropPlaces(), side = document.body.classList.contains('side');
  var p = side ? e.clientY : e.clientX;
  for (var i = 0; i < places.length; i++) {
    var t = places[i];
    if (p > t.a + t.len) continue;
    if (p >= t.a + t.len / 4 && p <= t.a + t.len * 3 / 4) return { tab: t.id, place: t };
    var before = p < t.a + t.len / 4;
    return { at: before ? t.at : t.at + 1, edge: before ? t.a : t.a + t.len, place: t };
  }
  var last = places[places.length - 1];
  return { at: places.count, edge: last ? last.a + last.len : 0, place: last };
}
function clearDropMarks() {
  dropMark.classList.remove('show');
  document.body.classList.remove('dnd');
  dropPlaces = null;
  dropShown = '';
}
// The strip is drawn again whenever the state comes, which can be between
// the last dragover and the drop: the tab under the pointer is then no
// longer in the document, and its events would not bubble up to the strip.
// So the window decides, by where the pointer is. While a link is over the
// strip the tabs' insides take no part in it (the engine loses a drop that
// lands on them).
function overStrip(e) {
  if (e.target && e.target.nodeType === 1 && field.contains(e.target)) return false;
  var r = strip.getBoundingClientRect();
  return e.clientX >= r.left && e.clientX < r.right && e.clientY >= r.top && e.clientY < r.bottom;
}
// The whole bar takes a link that is dragged over it, so that the engine,
// which may still hold the answer to an earlier move when the button is let
// go, has the same answer everywhere on it; a drop beside the strip and the
// address field does nothing.
window.addEventListener('dragover', function (e) {
  if (ownDrag) return;
  e.preventDefault();
  if (!overStrip(e)) { if (dropShown) clearDropMarks(); return; }
  var spot = dropSpot(e);
  if (!dropShown) document.body.classList.add('dnd');
  var key = spot.tab ? 't' + spot.tab : 'a' + spot.at;
  if (key === dropShown || !spot.place) return;
  dropShown = key;
  var r = spot.place.r, side = document.body.classList.contains('side'), box = !!spot.tab;
  dropMark.classList.toggle('box', box);
  dropMark.style.left = (box || side ? r.left : spot.edge - 1) + 'px';
  dropMark.style.top = (box ? r.top : side ? spot.edge - 1 : r.top + 4) + 'px';
  dropMark.style.width = (box || side ? r.width : 2) + 'px';
  dropMark.style.height = (box ? r.height : side ? 2 : r.height - 8) + 'px';
  dropMark.classList.add('show');
}, true);
window.addEventListener('dragleave', function (e) { if (!e.relatedTarget && dropShown) clearDropMarks(); }, true);
window.addEventListener('drop', function (e) {
  if (ownDrag) return;
  e.preventDefault();
  if (!overStrip(e)) { clearDropMarks(); return; }  // the address field has its own
  e.stopPropagation();
  var v = droppedAddress(e.dataTransfer), spot = dropSpot(e);
  clearDropMarks();
  if (!v) return;
  if (spot.tab) send({ t: 'drop', v: v, tab: spot.tab });
  else send({ t: 'drop', v: v, at: spot.at });
}, true);
