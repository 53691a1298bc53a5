// Runs where each document of a web page is created, in every frame, in a
// script world of our own: the page's scripts can neither reach its state
// nor its questions. It hides what the lists hide in this frame, asks the
// program for the rules of the frame's own site (the top document has its
// own preloaded, and hides from the first paint), asks for the generic rules
// of the class and id names the frame shows as they appear, puts its sheet
// back when the page takes it away, and serves the frames the page writes
// itself (no address of their own), which inherit this frame's rules.
(function () {
  'use strict';
  var KEY = '__KEY__', BASE = '__BASE__';
  var web = function (u) { return /^https?:/i.test(u); };
  var addr = location.href;
  var isTop = window === window.top;
  // A frame without an address of its own (srcdoc) has its parent's origin
  // and takes its parent's rules; any other document is none of ours.
  if (!web(addr)) {
    try { addr = isTop ? '' : String(window.parent.location.href); } catch (e) { addr = ''; }
    if (!web(addr)) return;
  }
  var anc = location.ancestorOrigins;
  var topOrigin = isTop ? location.origin : (anc && anc.length ? anc[anc.length - 1] : '');
  if (!topOrigin || topOrigin === 'null') return;
  var HIDE = '{display:none!important}';
  var MAX_NAMES = 400, MAX_NAME = 128;

  var rules = [];        // every selector this frame hides, specific and generic
  var script = '';       // the frame's scriptlets, for the frames it writes
  var docs = [];         // [document, window, sheet, rule count] this frame serves

  function ask(query, sync, done) {
    try {
      var x = new XMLHttpRequest();
      x.open('GET', BASE + '?' + query, !sync);
      x.setRequestHeader('X-Tovra-Key', KEY);
      var read = function () {
        if (x.status !== 200) return;
        var r;
        try { r = JSON.parse(x.responseText); } catch (e) { return; }
        if (r && typeof r === 'object') done(r);
      };
      if (!sync) x.onload = read;
      x.send();
      if (sync) read();
    } catch (e) {}
  }

  function sheetFor(w) {
    var s = new w.CSSStyleSheet();
    for (var i = 0; i < rules.length; i++) {
      try { s.insertRule(rules[i] + HIDE, s.cssRules.length); } catch (e) {}
    }
    return s;
  }

  // A page may drop the sheet from its list, or empty it through the list:
  // either way a fresh one goes back.
  function keep(entry) {
    var d = entry[0], s = entry[2];
    try {
      if (s && d.adoptedStyleSheets.indexOf(s) >= 0 && s.cssRules.length === entry[3]) return;
      s = sheetFor(entry[1]);
      entry[2] = s;
      entry[3] = s.cssRules.length;
      d.adoptedStyleSheets = d.adoptedStyleSheets.concat([s]);
    } catch (e) {}
  }
  function keepAll() { for (var i = 0; i < docs.length; i++) keep(docs[i]); }

  function addRules(list) {
    if (!Array.isArray(list)) return;
    var fresh = [];
    for (var i = 0; i < list.length; i++) {
      if (typeof list[i] === 'string' && list[i]) { rules.push(list[i]); fresh.push(list[i]); }
    }
    for (var j = 0; j < docs.length; j++) {
      var e = docs[j], s = e[2];
      if (!s) { keep(e); continue; }
      for (var k = 0; k < fresh.length; k++) {
        try { s.insertRule(fresh[k] + HIDE, s.cssRules.length); } catch (err) {}
      }
      e[3] = s.cssRules.length;
    }
    keepAll();
  }

  // Scriptlets act in the page's own world: handed to it as a script element.
  function runInPage(d, text) {
    if (!text) return;
    try {
      var el = d.createElement('script');
      el.textContent = text;
      var at = d.head || d.documentElement;
      if (at) { at.appendChild(el); el.remove(); return; }
      d.appendChild(el);
      d.removeChild(el);
    } catch (e) {}
  }

  // ---- generic hiding by the names the frame shows ----
  var seen = new Set(), pending = [], timer = 0;
  // Read as attribute text: the token list of each element would be made
  // and kept with it.
  var SPACE = /\s+/;
  function add(n) {
    if (n.length > 1 && n.length <= MAX_NAME && !seen.has(n)) { seen.add(n); pending.push(n); }
  }
  function note(el) {
    var id = el.getAttribute('id');
    if (id) add('#' + id);
    var cl = el.getAttribute('class');
    if (!cl) return;
    var parts = cl.split(SPACE);
    for (var i = 0; i < parts.length; i++) if (parts[i]) add('.' + parts[i]);
  }
  function scan(root) {
    if (root.nodeType !== 1) return;
    note(root);
    if (!root.firstElementChild) return;
    var all = root.querySelectorAll('[id],[class]');
    for (var i = 0; i < all.length; i++) note(all[i]);
  }
  function flush() {
    timer = 0;
    while (pending.length) {
      var batch = pending.splice(0, MAX_NAMES);
      ask('k=n&u=' + encodeURIComponent(addr) + '&t=' + encodeURIComponent(topOrigin) +
          '&n=' + encodeURIComponent(batch.join(' ')), false, function (r) { addRules(r.hide); });
    }
  }
  function schedule() {
    // Batched: a page that changes every frame still asks a few times a second.
    if (pending.length && !timer) timer = setTimeout(flush, 50);
  }

  // ---- frames written by the page ----
  function serve(d, w) {
    for (var i = 0; i < docs.length; i++) if (docs[i][0] === d) { keep(docs[i]); return false; }
    var e = [d, w, null, 0];
    docs.push(e);
    keep(e);
    watch(d);
    runInPage(d, script);
    return true;
  }
  function blank(f) {
    var d, src = f.getAttribute('src');
    if (src && src !== 'about:blank' && !f.hasAttribute('srcdoc')) return;
    try { d = f.contentDocument; } catch (e) { return; }
    if (d && d.defaultView) serve(d, d.defaultView);
  }
  function frames(n) {
    if (n.tagName === 'IFRAME' || n.tagName === 'FRAME') {
      blank(n);
      // Written frames replace what they were given once the writing is done.
      setTimeout(function () { blank(n); }, 0);
    } else if (n.firstElementChild) {
      n.querySelectorAll('iframe,frame').forEach(frames);
    }
  }

  function watch(d) {
    new MutationObserver(function (records) {
      for (var i = 0; i < records.length; i++) {
        var r = records[i];
        if (r.type === 'attributes') { note(r.target); continue; }
        var added = r.addedNodes;
        for (var j = 0; j < added.length; j++) {
          if (added[j].nodeType !== 1) continue;
          scan(added[j]);
          frames(added[j]);
        }
      }
      keepAll();
      schedule();
    }).observe(d, {childList: true, subtree: true, attributes: true, attributeFilter: ['class', 'id']});
    d.addEventListener('load', function (e) {
      var t = e.target;
      if (t && (t.tagName === 'IFRAME' || t.tagName === 'FRAME')) blank(t);
    }, true);
  }

  docs.push([document, window, null, 0]);
  // While the parser builds the document, a sweep over the elements added
  // since the last one costs less than a record for every node; the
  // observer takes over once the document is complete.
  var all = document.getElementsByTagName('*'), swept = 0;
  var sweep = function () {
    for (var n = all.length; swept < n; swept++) {
      var el = all[swept];
      note(el);
      if (el.tagName === 'IFRAME' || el.tagName === 'FRAME') frames(el);
    }
    schedule();
  };
  var ticking = setInterval(sweep, 100);
  document.addEventListener('DOMContentLoaded', function () {
    clearInterval(ticking);
    // Once more from the start: scripts may have put elements, or names,
    // behind the sweep while the parser ran.
    swept = 0;
    sweep();
    watch(document);
    keepAll();
  });
  // Asked and answered before the frame's own scripts run: the engine holds
  // the frame's document until the answer is in. The answer's "extra" is
  // room for per-site data of rule kinds with a runtime of their own.
  if (!isTop) {
    ask('k=f&u=' + encodeURIComponent(addr) + '&t=' + encodeURIComponent(topOrigin), true, function (r) {
      addRules(r.hide);
      if (typeof r.script === 'string') { script = r.script; runInPage(document, script); }
    });
  } else {
    // The top document's scriptlets are already in the page; its hiding is
    // asked for here too, so the sheet can be kept and handed on.
    ask('k=f&u=' + encodeURIComponent(addr) + '&t=' + encodeURIComponent(topOrigin), false, function (r) {
      addRules(r.hide);
      if (typeof r.script === 'string') script = r.script;
    });
  }
  // An image or a frame of this frame that the lists refused leaves a
  // broken box, or an error page, where the ad was: its box goes, as in the
  // top page. Asked only when one fails to show, once per address.
  if (!isTop) {
    var refused = {};
    var collapse = function (el, url, type) {
      if (!url || !web(url)) return;
      var gone = function () { el.style.setProperty('display', 'none', 'important'); };
      if (refused[url] === true) { gone(); return; }
      if (refused[url] === false) return;
      ask('k=b&u=' + encodeURIComponent(addr) + '&t=' + encodeURIComponent(topOrigin) +
          '&r=' + encodeURIComponent(url) + '&y=' + type, false, function (r) {
        refused[url] = r.refused === true;
        if (refused[url]) gone();
      });
    };
    document.addEventListener('error', function (e) {
      var t = e.target;
      if (t && t.tagName === 'IMG') collapse(t, t.currentSrc || t.src, 'i');
    }, true);
    document.addEventListener('load', function (e) {
      var t = e.target;
      if (t && (t.tagName === 'IFRAME' || t.tagName === 'FRAME')) collapse(t, t.src, 'f');
    }, true);
  }
  keepAll();
  // A page can empty the sheet list without touching the document: checked
  // again now and then, and whenever the document changes.
  setInterval(keepAll, 1000);
})();
