// Persistent strip furniture, re-placed on every render.
var tsb = document.createElement('button');
tsb.id = 'tsb';
tsb.appendChild(svg(ICON.chev));
tsb.addEventListener('click', function () { send({ t: 'key', k: 'A' }); });
var add = document.createElement('button');
add.id = 'add';
add.appendChild(svg(ICON.plus));
var addl = document.createElement('span');
addl.id = 'addl';
addl.className = 'lbl';
add.appendChild(addl);
add.addEventListener('click', function () { send({ t: 'new' }); });
var drag = document.createElement('div');
drag.id = 'drag';
strip.append(tsb, add, drag);

// The window manager takes the pointer once a move starts, so the move waits
// until the pointer has really moved; a second press then still reaches us
// and maximizes or restores.
function dragDown(e) {
  if (e.button !== 0) return;
  if (e.detail > 1) { send({ t: 'win', v: 'toggle' }); return; }
  var x0 = e.screenX, y0 = e.screenY;
  function move(ev) {
    if (Math.abs(ev.screenX - x0) + Math.abs(ev.screenY - y0) < 4) return;
    done();
    send({ t: 'win', v: 'drag' });
  }
  function done() {
    window.removeEventListener('mousemove', move, true);
    window.removeEventListener('mouseup', done, true);
  }
  window.addEventListener('mousemove', move, true);
  window.addEventListener('mouseup', done, true);
}
drag.addEventListener('mousedown', dragDown);
$('vdrag').addEventListener('mousedown', dragDown);
strip.addEventListener('mousedown', function (e) {
  if (e.target === strip && !document.body.classList.contains('side')) dragDown(e);
});

$('bmin').addEventListener('click', function () { send({ t: 'win', v: 'min' }); });
$('bmax').addEventListener('click', function () { send({ t: 'win', v: 'max' }); });
$('bcls').addEventListener('click', function () { send({ t: 'win', v: 'close' }); });
$('back').addEventListener('click', function () { send({ t: 'back' }); });
$('fwd').addEventListener('click', function () { send({ t: 'fwd' }); });
$('rel').addEventListener('click', function () { send({ t: 'reload' }); });
$('menu').addEventListener('click', function () { send({ t: 'panel', k: 'menu' }); });
$('sh').addEventListener('click', function () { send({ t: 'panel', k: 'shields' }); });
$('star').addEventListener('click', function () { send({ t: 'key', k: 'd' }); });
$('updx').addEventListener('click', function (e) { e.stopPropagation(); send({ t: 'upd_dismiss' }); });
$('upd').addEventListener('click', function () { send({ t: 'panel', k: 'menu' }); });

// After a deletion the program is told not to complete: putting back what
// Backspace just removed would make the completion impossible to undo.
addr.addEventListener('input', function (e) {
  var deleted = typeof e.inputType === 'string' && e.inputType.indexOf('delete') === 0;
  clearTimeout(sugTimer);
  sugTimer = setTimeout(function () {
    var m = { t: 'suggest', v: addr.value };
    if (deleted) m.ni = true;
    send(m);
  }, 60);
});
// The rest of a host the program offers for what was typed, selected so the
// next key replaces it. Only while the field still holds exactly that text
// with the caret at its end: a late answer never overwrites newer typing.
var completed = '';
function inlineComplete(typed, rest) {
  completed = '';
  if (typeof typed !== 'string' || typeof rest !== 'string' || !rest) return;
  if (document.activeElement !== addr || addr.value !== typed) return;
  if (addr.selectionStart !== typed.length || addr.selectionEnd !== typed.length) return;
  addr.value = typed + rest;
  addr.setSelectionRange(typed.length, addr.value.length);
  completed = addr.value;
}
function completionShown() {
  return completed && addr.value === completed && addr.selectionEnd === addr.value.length &&
    addr.selectionStart < addr.selectionEnd;
}
// The click that focuses the field selects the whole address, so what the
// user types replaces it; a drag that selected part of it keeps that part.
var clickFocus = false;
addr.addEventListener('mousedown', function () { clickFocus = document.activeElement !== addr; });
addr.addEventListener('mouseup', function () {
  if (clickFocus && addr.selectionStart === addr.selectionEnd) addr.select();
  clickFocus = false;
});
addr.addEventListener('focus', function () {
  addr.classList.remove('pretty');
  $('disp').textContent = '';
  field.classList.add('focus');
  // Focus from elsewhere selects too, unless the user has typed since: on a
  // busy machine the timer can run after the first keys.
  var at = addr.value;
  setTimeout(function () { if (document.activeElement === addr && addr.value === at) addr.select(); }, 0);
});
addr.addEventListener('blur', function () {
  field.classList.remove('focus');
  paint();
  setTimeout(function () { if (document.activeElement !== addr) send({ t: 'suggest', v: '' }); }, 250);
});
addr.addEventListener('keydown', function (e) {
  if (e.key === 'Enter') {
    e.preventDefault();
    clearTimeout(sugTimer);  // a late suggestion would reopen the list after navigating
    send({ t: 'nav', v: addr.value });
    addr.blur();
  } else if ((e.key === 'Tab' || e.key === 'ArrowRight') && !e.shiftKey && completionShown()) {
    e.preventDefault();
    addr.setSelectionRange(addr.value.length, addr.value.length);
    completed = '';
    clearTimeout(sugTimer);
    send({ t: 'suggest', v: addr.value, ni: true });
  } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
    e.preventDefault();
    send({ t: 'sugkey', k: e.key === 'ArrowDown' ? 'down' : 'up' });
  }
});

// A link or text dropped on the field is followed at once, as if typed and
// entered: the edit it would start has no keyboard behind it, and its list
// would stay open over the page. Drops of our own (a tab) are not addresses,
// and a site's drag never names our pages or a scheme other than the web's.
var ownDrag = false;
document.addEventListener('dragstart', function () { ownDrag = true; }, true);
document.addEventListener('dragend', function () { ownDrag = false; }, true);
function droppedAddress(dt) {
  var list = (dt.getData('text/uri-list') || '').split(/\r?\n/).filter(function (l) { return l && l[0] !== '#'; });
  var v = (list[0] || dt.getData('text/plain') || '').trim();
  var scheme = /^([a-z][a-z0-9+.-]*):(?!\d)/i.exec(v);
  if (scheme && !/^https?$/i.test(scheme[1])) return '';
  var h = '';
  try { h = new URL(scheme ? v : 'http://' + v).hostname; } catch (e) { /* words to search for */ }
  return /(^|\.)tovra\.localhost\.?$/i.test(h) ? '' : v;
}
field.addEventListener('dragover', function (e) { if (!ownDrag) e.preventDefault(); });
field.addEventListener('drop', function (e) {
  e.preventDefault();
  if (ownDrag) return;
  var v = droppedAddress(e.dataTransfer);
  if (!v) return;
  clearTimeout(sugTimer);
  // A suggestion picked earlier must not win over what was dropped.
  send({ t: 'suggest', v: '' });
  send({ t: 'drop', v: v });
  addr.blur();
});

document.addEventListener('mousedown', function (e) {
  var t = e.target;
  if (t && t.closest && (t.closest('#sh') || t.closest('#menu') || t.closest('#popb'))) return;
  send({ t: 'closepop' });
}, true);

window.addEventListener('keydown', function (e) {
  var code = keyOf(e);
  if (!code) return;
  e.preventDefault();
  if (code === 'l') focusAddr();
  else send({ t: 'key', k: code });
}, true);
