// The user's own search engines: listed with a Remove button, offered as the
// default in the engine menu, and added by name, keyword and address. The
// program checks an engine again before it keeps it; the checks here only
// say at once what is wrong.
var BUILTIN_ENGINES = ['duckduckgo', 'startpage', 'google', 'brave'];
function userEngines() {
  var out = [];
  (Array.isArray(S.engines) ? S.engines : []).forEach(function (e) {
    if (typeof e !== 'string') return;
    var a = e.indexOf(' '), b = a < 0 ? -1 : e.indexOf(' ', a + 1);
    if (b < 0) return;
    out.push({ kw: e.slice(0, a), url: e.slice(a + 1, b), name: e.slice(b + 1) });
  });
  return out;
}
function engineProblem(name, kw, url) {
  if (!name) return L.en_bad_name;
  if (!kw || /\s/.test(kw)) return L.en_bad_kw;
  kw = kw.toLowerCase();
  if (BUILTIN_ENGINES.indexOf(kw) >= 0 || userEngines().some(function (e) { return e.kw === kw; })) return L.en_taken;
  if (!/^https?:\/\/[^\/?#%]+[\/?#].*%s/i.test(url) || /\s/.test(url) || /tovra\.localhost/i.test(url)) return L.en_bad_url;
  return '';
}
function drawEngines() {
  var engines = userEngines();
  var sel = $('search');
  sel.querySelectorAll('option.user').forEach(function (o) { o.remove(); });
  engines.forEach(function (e) {
    var o = opt(e.kw, e.name);
    o.className = 'user';
    sel.appendChild(o);
  });
  if (typeof S.search === 'string') sel.value = S.search;
  var box = $('engs');
  box.replaceChildren();
  engines.forEach(function (e) {
    var r = el('div', 'r eng');
    var tx = el('div', 'tx');
    tx.appendChild(el('div', '', e.name + ' · ' + e.kw));
    tx.appendChild(el('div', 'd', e.url));
    var b = el('button', 'btn', L.remove);
    b.addEventListener('click', function () { send({ t: 'engine_del', kw: e.kw }); reloadIn(150); });
    r.append(tx, b);
    box.appendChild(r);
  });
  [['en_name', 'en_name'], ['en_kw', 'en_kw'], ['en_url', 'en_url']].forEach(function (p) { $(p[0]).placeholder = L[p[1]]; });
}
$('en_add').addEventListener('click', function () {
  var name = $('en_name').value.trim(), kw = $('en_kw').value.trim(), url = $('en_url').value.trim();
  var bad = engineProblem(name, kw, url);
  $('enmsg').textContent = bad;
  if (bad) return;
  send({ t: 'engine_add', name: name, kw: kw, url: url });
  ['en_name', 'en_kw', 'en_url'].forEach(function (id) { $(id).value = ''; });
  reloadIn(150);
});
