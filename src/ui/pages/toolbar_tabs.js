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
  el.addEventListener('dragover', function (e) { e.preventDefault(); el.classList.add('drop'); });
  el.addEventListener('dragleave', function () { el.classList.remove('drop'); });
  el.addEventListener('drop', function (e) {
    e.preventDefault();
    el.classList.remove('drop');
    var s = e.dataTransfer.getData('text/plain');
    if (!/^\d{1,15}$/.test(s)) return;  // only our own tab ids, never dropped text
    var from = Number(s);
    if (from !== id) send({ t: 'move', id: from, onto: id });
  });
  return el;
}
