// ----- a page's context menu: rows by what lies under the pointer
function drawCtx() {
  var v = $('ctx'), on = function (k) { return P.get(k) === '1'; };
  var pick = function (x) { return function () { send({ t: 'ctx', v: x }); }; };
  var groups = [], g;
  if (on('l')) {
    g = [['newtab', L.cx_newtab]];
    if (!on('p')) g.push(['private', L.cx_private], ['bmlink', L.cx_bmlink]);
    g.push(['copylink', L.cx_copylink], ['savelink', L.cx_savelink]);
    groups.push(g);
  }
  if (on('i')) groups.push([['openimg', L.cx_openimg], ['saveimg', L.cx_saveimg], ['copyimg', L.cx_copyimg],
    ['copyimgurl', L.cx_copyimgurl]]);
  var s = P.get('s') || '';
  if (on('e')) {
    groups.push([['undo', L.cx_undo], ['redo', L.cx_redo]]);
    groups.push([['cut', L.cx_cut], ['copy', L.cx_copy], ['paste', L.cx_paste], ['selall', L.cx_selall]]);
  } else if (s) {
    groups.push([['copy', L.cx_copy]]);
  }
  if (s) groups.push([['search', L.cx_search.replace('{e}', P.get('en') || '').replace('{s}', s + (on('more') ? '…' : ''))]]);
  if (!groups.length) {
    // Back and Forward stay in their places, greyed while there is nowhere to go.
    g = [['back', L.cx_back, !on('b')], ['fwd', L.cx_fwd, !on('f')], ['reload', L.cx_reload]];
    groups.push(g);
    g = [];
    if (!on('o')) g.push(['savepage', L.cx_savepage]);
    g.push(['print', L.cx_print]);
    if (!on('o')) g.push(['source', L.cx_source]);
    groups.push(g);
  }
  v.replaceChildren();
  groups.forEach(function (rows, i) {
    if (i) v.appendChild(sep());
    rows.forEach(function (r) {
      var b = row(r[1], '', pick(r[0]));
      b.dataset.v = r[0];
      b.disabled = !!r[2];
      v.appendChild(b);
    });
  });
}

// ----- the popups a page was refused, from the sign in the address field
function drawPopups() {
  var v = $('popups'), urls = list(P.get('d')).filter(function (u) { return typeof u === 'string'; });
  v.replaceChildren(el('div', 'pb-h', L.pb_t), el('div', 'pb-n', L.pb_note));
  urls.slice(-5).forEach(function (u, k) {
    var i = urls.length > 5 ? urls.length - 5 + k : k;
    var r = el('div', 'pb-r');
    var open = el('button', 'pb', L.pb_open);
    open.addEventListener('click', function () { send({ t: 'popups', v: 'open', i: i }); });
    r.append(el('span', 'pb-u', u), open);
    v.appendChild(r);
  });
  if (P.get('p') !== '1') {
    var allow = el('button', 'm', L.pb_allow);
    allow.id = 'pballow';
    allow.addEventListener('click', function () { send({ t: 'popups', v: 'allow' }); });
    v.append(sep(), allow);
  }
}

// Menus move with the arrow keys as well as the pointer: Up and Down go
// through the rows, Home and End to the ends, Enter or Space chooses.
function menuRows() {
  return Array.prototype.filter.call($(kind).querySelectorAll('button.m, .zg button, button.pb'),
    function (b) { return !b.disabled && b.offsetParent !== null; });
}
document.addEventListener('keydown', function (e) {
  if (kind !== 'menu' && kind !== 'ctx' && kind !== 'tabmenu' && kind !== 'popups') return;
  if (e.target && e.target.tagName === 'INPUT') return;
  var rows = menuRows(), i = rows.indexOf(document.activeElement), next = -1;
  if (!rows.length) return;
  if (e.key === 'ArrowDown') next = i < 0 ? 0 : (i + 1) % rows.length;
  else if (e.key === 'ArrowUp') next = i < 0 ? rows.length - 1 : (i - 1 + rows.length) % rows.length;
  else if (e.key === 'Home') next = 0;
  else if (e.key === 'End') next = rows.length - 1;
  else return;
  e.preventDefault();
  rows[next].focus();
});
