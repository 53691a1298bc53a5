// Saved passwords: the list by site and user name, searched here; one
// password shown at a time on request; deleting one or all; the sites never
// saved for; export to and import from a CSV file the user picks. The list
// comes without passwords: "Show" asks the program for one, which answers
// through pwReply, and the page keeps it only while it is shown.

var P = null, pwShown = {};  // the last list; the passwords on screen, by row
function pwKey(o, u) { return o + '\n' + u; }
function pwLogins() {
  return P && Array.isArray(P.logins) ? P.logins.filter(function (l) { return l && typeof l.o === 'string' && typeof l.u === 'string'; }) : [];
}
function loadPw() {
  return fetch('/data/passwords', { cache: 'no-store' }).then(function (r) { return r.json(); }).then(function (p) {
    if (!p || typeof p !== 'object' || Array.isArray(p)) return;
    P = p;
    drawPw();
    drawPwWipe();
  }).catch(function () {});
}
function pwReloadIn(ms) { setTimeout(loadPw, ms); }
function pwUsed(l) {
  var t = num(l.used);
  if (!t) return L.pw_unused;
  var lang = document.documentElement.lang === 'nb' ? 'nb-NO' : 'en-GB';
  return L.pw_used.replace('{d}', new Date(t * 1000).toLocaleDateString(lang, { day: 'numeric', month: 'short', year: 'numeric' }));
}
function pwRow(l) {
  var key = pwKey(l.o, l.u), r = el('div', 'r pw');
  var tx = el('div', 'tx');
  tx.appendChild(el('div', 'site', l.o));
  tx.appendChild(el('div', 'd', (l.u || L.pw_nouser) + ' · ' + pwUsed(l)));
  var shown = Object.prototype.hasOwnProperty.call(pwShown, key);
  var v = el('span', 'pwv' + (shown ? ' on' : ''), shown ? pwShown[key] : '••••••••');
  var show = el('button', 'btn', shown ? L.pw_hide : L.pw_show);
  show.addEventListener('click', function () {
    if (Object.prototype.hasOwnProperty.call(pwShown, key)) { delete pwShown[key]; drawPw(); return; }
    send({ t: 'pw_show', o: l.o, u: l.u });
  });
  var del = el('button', 'btn', L.pw_del);
  del.addEventListener('click', function () {
    delete pwShown[key];
    send({ t: 'pw_del', o: l.o, u: l.u });
    pwReloadIn(150);
  });
  r.append(tx, v, show, del);
  return r;
}
function drawPw() {
  var can = !!P && P.can === true, all = pwLogins();
  $('pwna').style.display = P && !can ? '' : 'none';
  $('pwon').style.display = can ? '' : 'none';
  $('pwq').placeholder = L.pw_search;
  if (!can) return;
  var q = $('pwq').value.trim().toLowerCase();
  var rows = all.filter(function (l) { return !q || l.o.toLowerCase().indexOf(q) >= 0 || l.u.toLowerCase().indexOf(q) >= 0; });
  var box = $('pwlist');
  box.replaceChildren();
  if (!rows.length) box.appendChild(el('div', 'none', all.length ? L.pw_nomatch : L.pw_none));
  rows.forEach(function (l) { box.appendChild(pwRow(l)); });
  $('pwbar').style.display = all.length ? '' : 'none';
  if (!all.length) $('pwconf').style.display = 'none';
  $('pwconft').textContent = L.pw_del_all_q.replace('{n}', String(all.length));
  $('pwexpr').style.display = all.length ? '' : 'none';

  var never = arr(P.never), nb = $('pwnever');
  nb.replaceChildren();
  if (!never.length) nb.appendChild(el('div', 'none', L.pw_never_none));
  never.forEach(function (o) {
    var r = el('div', 'r');
    var b = el('button', 'btn', L.pw_ask);
    b.addEventListener('click', function () { send({ t: 'pw_ask', o: o }); pwReloadIn(150); });
    r.append(el('div', 'tx site', o), b);
    nb.appendChild(r);
  });
}
// The program's answers to this page's requests, and only to them.
window.pwReply = function (r) {
  if (!r || typeof r !== 'object') return;
  var msg = $('pwmsg');
  if (r.k === 'show' && typeof r.o === 'string' && typeof r.u === 'string' && typeof r.p === 'string') {
    pwShown[pwKey(r.o, r.u)] = r.p;
    drawPw();
  } else if (r.k === 'export') {
    msg.textContent = r.err ? L.pw_exp_fail : num(r.n) === 1 ? L.pw_exp_one : L.pw_exp_done.replace('{n}', String(num(r.n)));
  } else if (r.k === 'import') {
    var n = num(r.n);
    msg.textContent = r.err === 'format' ? L.pw_imp_bad : r.err === 'nokey' ? L.pw_na : r.err ? L.pw_imp_read
      : n === 0 ? L.pw_imp_none : n === 1 ? L.pw_imp_one : L.pw_imp_done.replace('{n}', String(n));
    loadPw();
  }
};
// What is on screen goes when the user leaves the section or the page.
function pwForget() { pwShown = {}; if (P) drawPw(); }
window.addEventListener('hashchange', function () { if (location.hash !== '#passwords') pwForget(); else loadPw(); });
window.addEventListener('pagehide', pwForget);
$('pwq').addEventListener('input', drawPw);
$('pwall').addEventListener('click', function () { $('pwconf').style.display = ''; });
$('pwno').addEventListener('click', function () { $('pwconf').style.display = 'none'; });
$('pwyes').addEventListener('click', function () {
  $('pwconf').style.display = 'none';
  pwShown = {};
  send({ t: 'pw_clear' });
  pwReloadIn(150);
});
$('pwexp').addEventListener('click', function () { $('pwmsg').textContent = ''; send({ t: 'pw_export' }); });
$('pwimp').addEventListener('click', function () { $('pwmsg').textContent = ''; send({ t: 'pw_import' }); });
// The choices that wipe passwords do nothing where none can be kept; the
// list says so (asked only here, so other pages never load the passwords).
function drawPwWipe() {
  var kept = !!P && P.can === true;
  $('coepw').style.display = kept ? '' : 'none';
  $('cbdpw').style.display = kept ? '' : 'none';
  if (!kept) $('cbdpw').querySelector('input').checked = false;
}
