// Saved passwords in web pages. Runs where each document is created, in the
// script world of the content script, so the page can neither read its
// state nor call it. It tells the program when a form with a password is
// sent, and fills a saved one in, but only after the user's own first key or
// pointer press in the page (the page cannot read a password before it), only
// into fields on screen, and only in the top document or a frame of the top
// document's origin. The program checks the same on its side: this script
// decides nothing a page could talk it into.
// Credentials go in request headers, never in an address (the page's timing
// entries list every address the document asked for).
(function () {
  'use strict';
  var KEY = '__KEY__', BASE = '__BASE__';
  if (!/^https?:$/.test(location.protocol)) return;
  var anc = location.ancestorOrigins;
  if (window !== window.top) {
    // Every frame between here and the top is of this origin, or none is ours to fill.
    if (!anc || !anc.length) return;
    for (var a = 0; a < anc.length; a++) if (anc[a] !== location.origin) return;
  }
  var MAX = 1024;

  function ask(query, headers, done) {
    try {
      var x = new XMLHttpRequest();
      // Synchronous where the page may leave right after (a submit, a click
      // that navigates): an asynchronous ask would be cut off with it.
      x.open('GET', BASE + '?' + query, !!done);
      x.setRequestHeader('X-Tovra-Key', KEY);
      for (var h in headers) x.setRequestHeader(h, encodeURIComponent(headers[h]));
      if (done) {
        x.onload = function () {
          if (x.status !== 200) return;
          var r;
          try { r = JSON.parse(x.responseText); } catch (e) { return; }
          if (r && typeof r === 'object') done(r);
        };
      }
      x.send();
    } catch (e) {}
  }

  // ---- the fields of a login ----
  function shown(el) {
    if (!el || !el.isConnected || el.disabled) return false;
    if (!el.getClientRects().length) return false;
    var r = el.getBoundingClientRect();
    if (r.width < 2 || r.height < 2) return false;
    var s = getComputedStyle(el);
    return s.visibility !== 'hidden' && s.display !== 'none' && Number(s.opacity) > 0.05;
  }
  // Filled only where the user sees it: in the window, and big enough to read.
  function onScreen(el) {
    if (!shown(el)) return false;
    var r = el.getBoundingClientRect();
    return r.width >= 8 && r.height >= 8 && r.bottom > 0 && r.right > 0 && r.top < innerHeight && r.left < innerWidth;
  }
  var TEXT = { text: 1, email: 1, tel: 1, '': 1 };
  function textual(el) {
    if (el.tagName !== 'INPUT') return false;
    var t = (el.getAttribute('type') || '').toLowerCase();
    return TEXT[t] === 1 || !(t in { password: 1, hidden: 1, checkbox: 1, radio: 1, submit: 1, button: 1,
      image: 1, reset: 1, file: 1, number: 1, range: 1, color: 1, date: 1, search: 1 });
  }
  function auto(el) { return (el.getAttribute('autocomplete') || '').toLowerCase(); }
  // The inputs a login is made of: its form's, or for a password outside
  // any form, those of the document that are outside forms too.
  function inputsOf(scope) {
    var all = (scope.elements ? Array.prototype.slice.call(scope.elements) :
      Array.prototype.slice.call(document.querySelectorAll('input')).filter(function (i) { return !i.form; }));
    return all.filter(function (el) { return el.tagName === 'INPUT'; });
  }
  // Which password a sent form gives: the new one of a sign-up (typed twice)
  // or of a change (old, new, new again), else the only one.
  function pickPassword(pws) {
    var filled = pws.filter(function (p) { return p.value; });
    if (!filled.length) return null;
    var fresh = filled.filter(function (p) { return auto(p) === 'new-password'; });
    if (fresh.length) return fresh[0];
    if (filled.length === 1) return filled[0];
    for (var i = 0; i + 1 < filled.length; i++) if (filled[i].value === filled[i + 1].value) return filled[i];
    return filled[filled.length - 1];
  }
  // The user name: the field marked for it, else the last text field before
  // the password; a field for one-time codes never is.
  function pickUser(inputs, pw) {
    for (var i = 0; i < inputs.length; i++) {
      var a = auto(inputs[i]);
      if (inputs[i] !== pw && (a === 'username' || a === 'email') && inputs[i].type !== 'password') return inputs[i];
    }
    var best = null;
    for (var j = 0; j < inputs.length && inputs[j] !== pw; j++) {
      var el = inputs[j];
      if (textual(el) && shown(el) && auto(el) !== 'one-time-code') best = el;
    }
    return best;
  }
  // {u, p} of the login in `scope`, or null without a password on screen.
  function login(scope) {
    var inputs = inputsOf(scope);
    var pws = inputs.filter(function (el) { return el.type === 'password' && shown(el); });
    var pw = pickPassword(pws);
    if (!pw || pw.value.length > MAX) return null;
    var user = pickUser(inputs, pw);
    var name = user ? user.value.trim() : '';
    if (name.length > MAX) return null;
    return { u: name, p: pw.value };
  }
  function scopeOf(el) { return el && el.form ? el.form : document; }
  // The scopes a press may belong to: the element's form, or every form and
  // the formless rest of the document when the press was outside one.
  function scopes(el) {
    if (el && el.form) return [el.form];
    var f = el && el.closest ? el.closest('form') : null;
    if (f) return [f];
    return Array.prototype.slice.call(document.forms).concat([document]);
  }

  // ---- telling the program ----
  var told = '';
  function tell(l, submitted) {
    var was = told;
    told = l.u + '\n' + l.p;
    // The same login again (a second click) is no news; a held one that is
    // then sent is.
    if (was === told && !submitted) return;
    ask('k=s&d=' + (submitted ? 1 : 0), { 'X-Tovra-User': l.u, 'X-Tovra-Pass': l.p }, null);
  }
  var held = null;  // the login a click or Enter started, until the page moves on
  document.addEventListener('submit', function (e) {
    var l = e.target && e.target.tagName === 'FORM' ? login(e.target) : null;
    if (l) { held = null; tell(l, true); }
  }, true);
  function starting(target) {
    var ss = scopes(target);
    for (var i = 0; i < ss.length; i++) {
      var l = login(ss[i]);
      if (l) { held = l; fetched = false; tell(l, false); return; }
    }
  }
  var BUTTON = /^(button|submit|image)$/;
  window.addEventListener('click', function (e) {
    if (!e.isTrusted) return;
    var b = e.target && e.target.closest ? e.target.closest('button,input,[role=button]') : null;
    if (!b) return;
    if (b.tagName === 'INPUT' && !BUTTON.test(b.type)) return;
    starting(b);
  }, true);
  window.addEventListener('keydown', function (e) {
    if (e.isTrusted && e.key === 'Enter' && e.target && e.target.tagName === 'INPUT') starting(e.target);
  }, true);
  // A login a script sends: the form goes away, or the page fetches.
  function settle() {
    if (!held) return;
    var pws = Array.prototype.filter.call(document.querySelectorAll('input[type=password]'), shown);
    var still = pws.some(function (p) { return p.value === held.p; });
    if (still && !fetched) return;
    var l = held;
    held = null;
    fetched = false;
    tell(l, true);
  }
  var fetched = false;
  try {
    new PerformanceObserver(function (list) {
      if (!held) return;
      list.getEntries().forEach(function (en) {
        if (en.initiatorType === 'fetch' || en.initiatorType === 'xmlhttprequest') {
          if (en.name.indexOf(BASE) !== 0) fetched = true;
        }
      });
      if (fetched) settle();
    }).observe({ type: 'resource' });
  } catch (e) {}

  // ---- filling in ----
  var asked = typeof WeakSet === 'function' ? new WeakSet() : null;
  var chooser = null;
  function setValue(el, v) {
    el.value = v;
    el.dispatchEvent(new Event('input', { bubbles: true }));
    el.dispatchEvent(new Event('change', { bubbles: true }));
  }
  function fill(user, pw, name) {
    ask('k=f', { 'X-Tovra-User': name }, function (r) {
      if (typeof r.p !== 'string' || !r.p || typeof r.u !== 'string' || !onScreen(pw) || pw.value) return;
      // The user began typing another name meanwhile: theirs stands.
      if (user && user.value && user.value !== r.u) return;
      if (user && onScreen(user) && !user.value) setValue(user, r.u);
      setValue(pw, r.p);
      told = r.u + '\n' + r.p;
    });
  }
  function closeChooser() { if (chooser) { chooser.remove(); chooser = null; } }
  // A small list under the field: the page sees a box, never what it says.
  function choose(names, at, user, pw) {
    closeChooser();
    var host = document.createElement('div');
    var root = host.attachShadow({ mode: 'closed' });
    var r = at.getBoundingClientRect();
    host.style.cssText = 'all:initial;position:absolute;z-index:2147483647;left:' + (r.left + scrollX) + 'px;top:' +
      (r.bottom + scrollY + 2) + 'px';
    var dark = window.matchMedia && matchMedia('(prefers-color-scheme: dark)').matches;
    var box = document.createElement('div');
    box.style.cssText = 'font:13px system-ui,sans-serif;border:1px solid ' + (dark ? '#444;background:#2b2b2e;color:#eee;' : '#bbb;background:#fff;color:#1b1b1d;') +
      'border-radius:6px;box-shadow:0 4px 14px rgba(0,0,0,.2);padding:4px 0;min-width:' + Math.max(160, r.width) + 'px';
    names.forEach(function (n) {
      var row = document.createElement('div');
      row.textContent = n || '—';
      row.style.cssText = 'padding:6px 12px;cursor:default;white-space:nowrap';
      row.addEventListener('mouseenter', function () { row.style.background = dark ? '#3a3f4b' : '#e8eefc'; });
      row.addEventListener('mouseleave', function () { row.style.background = ''; });
      row.addEventListener('mousedown', function (e) { e.preventDefault(); });
      row.addEventListener('click', function (e) {
        if (!e.isTrusted) return;
        closeChooser();
        fill(user, pw, n);
      });
      box.appendChild(row);
    });
    root.appendChild(box);
    (document.body || document.documentElement).appendChild(host);
    chooser = host;
  }
  // After the user's own press: the login form on screen asks for its
  // names once, then fills (one name, or the one the user typed) or offers
  // a choice (several).
  var known = typeof WeakMap === 'function' ? new WeakMap() : null;
  function decide(names, target, user, pw, choosing) {
    if (!names.length || !onScreen(pw) || pw.value) return;
    var typed = user && user.value ? user.value : '';
    if (typed) { if (names.indexOf(typed) >= 0) fill(user, pw, typed); return; }
    if (!choosing) return;
    if (names.length === 1) { fill(user, pw, names[0]); return; }
    choose(names, target === pw || !user || !shown(user) ? pw : user, user, pw);
  }
  function offer(target, pointer) {
    if (navigator.userActivation && !navigator.userActivation.hasBeenActive) return;
    var pws = Array.prototype.filter.call(document.querySelectorAll('input[type=password]'), function (p) {
      return onScreen(p) && !p.value && auto(p) !== 'new-password';
    });
    var f = target && target.closest ? target.closest('form') : null;
    var mine = pws.filter(function (p) { return p === target || (f && p.form === f); });
    // A press elsewhere fills the one login on screen; a sign-up or change
    // form (several passwords) gets nothing.
    if (mine.length > 1 || (!mine.length && pws.length !== 1)) return;
    var pw = mine[0] || pws[0];
    var user = pickUser(inputsOf(scopeOf(pw)), pw);
    if (known && known.has(pw)) {
      // Asked before: a press in the login's own fields chooses again.
      decide(known.get(pw), target, user, pw, pointer && (target === pw || target === user));
      return;
    }
    if (asked) { if (asked.has(pw)) return; asked.add(pw); }
    ask('k=n', {}, function (r) {
      var names = Array.isArray(r.names) ? r.names.filter(function (n) { return typeof n === 'string'; }) : [];
      if (known) known.set(pw, names);
      decide(names, target, user, pw, true);
    });
  }
  var keyed = false;
  function pressed(e) {
    if (!e.isTrusted) return;
    if (chooser && e.composedPath && e.composedPath().indexOf(chooser) >= 0) return;
    closeChooser();
    // Typing goes on for long in some pages: past the first key, only keys
    // in a field are looked at.
    if (e.type === 'keydown') {
      if (keyed && !(e.target && e.target.tagName === 'INPUT')) return;
      keyed = true;
    }
    offer(e.target, e.type === 'pointerdown');
  }
  // A form the page adds after the user's first press is offered too (one
  // shown by a change of style waits for the next press: watching every
  // style change of an animated page costs too much).
  // Watched only once the parser is done: while it builds a large page, a
  // record for every node it adds costs the page much memory and time, and a
  // press in that while is answered from the document as it stands.
  var later = 0;
  var watch = function () {
    new MutationObserver(function () {
      if (held) settle();
      if (later || !navigator.userActivation || !navigator.userActivation.hasBeenActive) return;
      later = setTimeout(function () { later = 0; offer(null, false); }, 150);
    }).observe(document, { childList: true, subtree: true });
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', watch);
  else watch();
  window.addEventListener('pointerdown', pressed, true);
  window.addEventListener('keydown', pressed, true);
})();
