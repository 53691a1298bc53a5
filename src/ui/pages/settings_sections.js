function drawSwatches() {
  var box = $('sws'), cur = typeof S.accent === 'string' ? S.accent : '';
  box.replaceChildren();
  ACC.forEach(function (c) {
    var b = el('button', 'swatch' + (c.toLowerCase() === cur.toLowerCase() ? ' cur' : ''));
    b.dataset.c = c;
    b.style.background = c || 'conic-gradient(#ff7a3d 0 50%, #d4480f 50% 100%)';
    b.title = c ? c : 'Tovra';
    b.addEventListener('click', function () { pickAccent(c); });
    box.appendChild(b);
  });
}

function pickAccent(c) {
  set('accent', c);
  var st = document.documentElement.style;
  if (c) {
    st.setProperty('--acc', c);
  } else {
    st.removeProperty('--acc');
    // The accent spliced into this document when it was served would win again.
    document.querySelectorAll('head style:not(#base)').forEach(function (s) {
      if (/^:root\{--acc:#[0-9a-fA-F]{6}\}$/.test(s.textContent)) s.remove();
    });
  }
  S.accent = c;
  drawSwatches();
}

function drawSites() {
  var box = $('sites'), off = arr(S.shields_off), scr = arr(S.scripts_off), pop = arr(S.allow_popups);
  var hosts = Array.from(new Set(off.concat(scr, pop))).sort();
  box.replaceChildren();
  if (!hosts.length) { box.appendChild(el('div', 'none', L.no_sites)); return; }
  hosts.forEach(function (h) {
    var r = el('div', 'r');
    var tx = el('div', 'tx');
    tx.appendChild(el('span', 'site', h));
    if (off.indexOf(h) >= 0) tx.appendChild(el('span', 'tag', L.s_off));
    if (scr.indexOf(h) >= 0) tx.appendChild(el('span', 'tag', L.s_scripts));
    if (pop.indexOf(h) >= 0) tx.appendChild(el('span', 'tag', L.s_popups));
    var b = el('button', 'btn', L.remove);
    b.addEventListener('click', function () { send({ t: 'site', host: h, k: 'reset' }); reloadIn(200); });
    r.append(tx, b);
    box.appendChild(r);
  });
}

function drawUpdate() {
  var u = upd(), st = typeof u.state === 'string' ? u.state : 'idle';
  var v = typeof u.version === 'string' ? u.version : '', line = $('upd');
  var text;
  line.classList.remove('err');
  if (st === 'system') text = L.u_system;
  else if (!can('updater')) text = L.u_na;
  else if (st === 'checking') text = L.u_checking;
  else if (st === 'current') text = L.u_current;
  else if (st === 'downloading') text = L.u_downloading + ' ' + v + '…';
  else if (st === 'ready') text = L.u_ready.replace('{v}', v) + (u.notes ? '  ' + u.notes : '');
  else if (st === 'error') { text = L.u_error + (typeof u.error === 'string' ? u.error : ''); line.classList.add('err'); }
  else text = L.u_idle;
  line.textContent = text;
  $('ucheck').disabled = st === 'checking' || st === 'downloading';
  $('ucheck').style.display = can('updater') ? '' : 'none';
  $('uinst').style.display = can('updater') && st === 'ready' ? '' : 'none';
  var box = $('abtns');
  box.style.display = Array.prototype.some.call(box.children, function (b) { return b.style.display !== 'none'; }) ? '' : 'none';
}

function drawUsage() {
  // Without the monitor every figure would be a made-up zero.
  var measured = can('monitor');
  $('usage').style.display = $('stat').style.display = measured ? '' : 'none';
  $('monna').style.display = measured ? 'none' : '';
  if (!measured) return;
  var u = usage(), mem = num(u.mem), total = num(u.ram_total), cap = ramCap();
  var memf = $('memf');
  memf.replaceChildren(document.createTextNode(mem ? (mem >= 1000 ? (mem / 1000).toFixed(1) + ' GB' : mem + ' MB') : '–'));
  if (cap) memf.appendChild(el('small', '', ' / ' + gbmb(cap)));
  var mp = Math.min(100, mem / (cap || total || 1) * 100);
  $('memb').style.width = mp + '%';
  $('memb').classList.toggle('hot', mp > 90);

  var cpu = num(u.cpu), ccap = cpuCap();
  var cpuf = $('cpuf');
  cpuf.replaceChildren(document.createTextNode((cpu < 10 ? cpu.toFixed(1) : Math.round(cpu)) + ' %'));
  if (ccap < 100) cpuf.appendChild(el('small', '', ' / ' + ccap + ' %'));
  var cp = Math.min(100, cpu / Math.min(ccap || 100, 100) * 100);
  $('cpub').style.width = cp + '%';
  $('cpub').classList.toggle('hot', cp > 90);

  var tabsf = $('tabsf');
  tabsf.replaceChildren(document.createTextNode(num(u.awake) + ' ' + L.awake + ' '));
  tabsf.appendChild(el('small', '', [num(u.asleep) + ' ' + L.asleep, num(u.off) + ' ' + L.off, num(u.procs) + ' ' + L.procs].join(' · ')));

  var stat = $('stat');
  stat.replaceChildren(el('b', '', L.st_pc + ' ' + num(u.sys_load) + ' %'));
  if (u.game === true) stat.appendChild(el('span', 'gm', L.st_game));
  stat.appendChild(el('div', '', L.nosound));
}

function drawImport() {
  var names = arr(S.importable), box = $('imps');
  $('impblock').style.display = names.length && can('import') ? '' : 'none';
  box.replaceChildren();
  names.forEach(function (n) {
    var b = el('button', 'btn', BROWSERS[n] || n);
    b.addEventListener('click', function () {
      send({ t: 'import', v: n });
      // The file is read in the background; -1 means it still is.
      var tries = 0;
      (function check() {
        setTimeout(function () {
          load().then(function () {
            var got = num(S.imported);
            if (got < 0 && ++tries < 60) { check(); return; }
            $('impmsg').textContent = got > 0 ? L.imp_done.replace('{n}', String(got)) : L.imp_none;
          });
        }, 500);
      })();
    });
    box.appendChild(b);
  });
}
