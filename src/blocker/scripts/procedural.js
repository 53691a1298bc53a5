(function (rules) {
  'use strict';
  // Runs the compiled procedural rules of the page's host: each finds its
  // elements with a CSS selector and a chain of tasks, then hides them,
  // styles them or takes something off them. Passes are debounced behind a
  // MutationObserver and bounded in time; a page that changes its document
  // all the time gets passes further and further apart, never a loop.
  try {
    if (!rules || !rules.length) return;
    var doc = document;
    // Taken before the page's scripts run: a page that replaces them later
    // cannot stall or watch the passes.
    var setTimer = window.setTimeout.bind(window), now = performance.now.bind(performance);
    var Observer = window.MutationObserver, computed = window.getComputedStyle.bind(window);
    var mediaQuery = window.matchMedia.bind(window);
    var beforePaint = window.requestAnimationFrame.bind(window);
    var MIN_DELAY = 30, MAX_DELAY = 1000, BUDGET_MS = 8;

    var pattern = function (p) {
      if (p.re !== undefined) {
        var re = new RegExp(p.re, p.f);
        return function (s) { return re.test(s); };
      }
      var t = p.t;
      return p.x ? function (s) { return s === t; } : function (s) { return s.indexOf(t) !== -1; };
    };
    var text = function (n) { return n.textContent || ''; };
    var isElement = function (n) { return n && n.nodeType === 1; };
    var filter = function (test) {
      return function (nodes) { return nodes.filter(function (n) { return isElement(n) && test(n); }); };
    };
    // Elements a relative selector names from `node`: its descendants, or
    // with "+"/"~" its later siblings.
    var relative = function (node, sel) {
      var head = sel.replace(/^\s+/, '').charAt(0);
      if (head === '+' || head === '~') {
        var parent = node.parentElement;
        if (!parent) return [];
        var pos = 1;
        for (var s = node.previousElementSibling; s; s = s.previousElementSibling) pos++;
        return Array.from(parent.querySelectorAll(':scope > :nth-child(' + pos + ')' + sel));
      }
      if (node.nodeType === 9) return Array.from(node.querySelectorAll(head === '>' ? ':root' + sel : sel));
      return Array.from(node.querySelectorAll(':scope ' + sel));
    };
    var each = function (fn) {
      return function (nodes) {
        var out = new Set();
        nodes.forEach(function (n) { fn(n, out); });
        return Array.from(out);
      };
    };
    var watched = { any: false, names: new Set() };
    var media = [];

    var program = function (o) {
      var tasks = o.tasks.map(function (t) { return TASKS[t[0]](t[1]); });
      var sel = o.sel;
      if (sel) doc.createDocumentFragment().querySelector(sel.replace(/^\s*[>+~]/, ':scope $&'));
      return function (root) {
        var nodes;
        if (!root) nodes = sel === '' ? [doc] : Array.from(doc.querySelectorAll(sel));
        else nodes = sel === '' ? [root] : relative(root, sel);
        for (var i = 0; i < tasks.length && nodes.length; i++) nodes = tasks[i](nodes);
        return nodes;
      };
    };

    var TASKS = {
      'has-text': function (a) { var f = pattern(a); return filter(function (n) { return f(text(n)); }); },
      'min-text-length': function (a) { return filter(function (n) { return text(n).length >= a; }); },
      'upward': function (a) {
        if (typeof a === 'number') {
          return each(function (n, out) {
            for (var i = 0; n && i < a; i++) n = n.parentElement;
            if (n) out.add(n);
          });
        }
        doc.createDocumentFragment().querySelector(a);
        return each(function (n, out) {
          var p = n.parentElement && n.parentElement.closest(a);
          if (p) out.add(p);
        });
      },
      'xpath': function (a) {
        var expr = doc.createExpression(a, null);
        return each(function (n, out) {
          var r = expr.evaluate(n, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null);
          for (var i = 0; i < r.snapshotLength; i++) if (isElement(r.snapshotItem(i))) out.add(r.snapshotItem(i));
        });
      },
      'matches-css': function (a) {
        var f = pattern(a.v), pseudo = a.ps || null;
        return filter(function (n) { return f(computed(n, pseudo).getPropertyValue(a.p)); });
      },
      'matches-attr': function (a) {
        var name = pattern(a.n), value = a.v ? pattern(a.v) : null;
        return filter(function (n) {
          return n.getAttributeNames().some(function (k) {
            return name(k) && (!value || value(n.getAttribute(k)));
          });
        });
      },
      'matches-path': function (a) {
        var f = pattern(a);
        return function (nodes) { return f(location.pathname + location.search) ? nodes : []; };
      },
      'matches-media': function (a) {
        var mq = mediaQuery(a);
        if (mq.media === 'not all' && !/not\s+all/.test(a)) throw new Error('media');
        media.push(mq);
        return function (nodes) { return mq.matches ? nodes : []; };
      },
      // Everything but the elements, their ancestors and what they hold:
      // the siblings of each element on those paths.
      'others': function () {
        return function (nodes) {
          var keep = new Set();
          nodes.forEach(function (n) { for (; n && n.nodeType === 1; n = n.parentElement) keep.add(n); });
          var out = new Set();
          keep.forEach(function (n) {
            for (var c = n.parentElement ? n.parentElement.firstElementChild : null; c; c = c.nextElementSibling) {
              if (!keep.has(c) && c.tagName !== 'HEAD' && c.tagName !== 'SCRIPT' && c.tagName !== 'STYLE') out.add(c);
            }
          });
          return Array.from(out);
        };
      },
      'watch-attr': function (a) {
        if (!a.length) watched.any = true;
        a.forEach(function (k) { watched.names.add(k); });
        return function (nodes) { return nodes; };
      },
      'spath': function (a) {
        doc.createDocumentFragment().querySelector(a.replace(/^\s*[>+~]/, ':scope $&'));
        return each(function (n, out) { relative(n, a).forEach(function (m) { out.add(m); }); });
      },
      'matches': function (a) { return filter(function (n) { return n.matches(a); }); },
      'has': function (a) { var p = program(a); return filter(function (n) { return p(n).length > 0; }); },
      'not': function (a) { var p = program(a); return filter(function (n) { return p(n).length === 0; }); }
    };

    // Declarations as the browser reads them, each made important; what the
    // browser cannot read is dropped, so nothing else reaches a sheet.
    var declarations = function (textDecl) {
      var st = doc.createElement('div').style;
      st.cssText = textDecl;
      var out = [];
      for (var i = 0; i < st.length; i++) out.push([st[i], st.getPropertyValue(st[i])]);
      return out;
    };

    // Inline values we set, with what they replaced, so an element that
    // stops matching gets its own style back.
    var saved = new WeakMap();
    var applyStyle = function (n, decls, fresh) {
      var rec = saved.get(n);
      if (!rec) { rec = { count: 0, props: {} }; saved.set(n, rec); }
      if (fresh) rec.count++;
      decls.forEach(function (d) {
        if (n.style.getPropertyValue(d[0]) === d[1] && n.style.getPropertyPriority(d[0]) === 'important') return;
        if (!(d[0] in rec.props)) rec.props[d[0]] = [n.style.getPropertyValue(d[0]), n.style.getPropertyPriority(d[0])];
        n.style.setProperty(d[0], d[1], 'important');
      });
    };
    var restoreStyle = function (n, decls) {
      var rec = saved.get(n);
      if (!rec || --rec.count > 0) return;
      decls.forEach(function (d) {
        var old = rec.props[d[0]];
        if (!old || n.style.getPropertyValue(d[0]) !== d[1]) return;
        if (old[0]) n.style.setProperty(d[0], old[0], old[1]); else n.style.removeProperty(d[0]);
      });
      saved.delete(n);
    };

    var HIDE = [['display', 'none']];
    var sheetRules = [];
    var programs = [];
    rules.forEach(function (r) {
      try {
        var action = r.action || null;
        var name = action ? action[0] : 'hide';
        if (name === 'style' && !r.tasks.length) {
          var d = declarations(action[1]);
          if (d.length) {
            sheetRules.push(r.sel + '{' + d.map(function (x) { return x[0] + ':' + x[1] + ' !important'; }).join(';') + '}');
          }
          return;
        }
        var run = program(r);
        var p = { run: run, name: name, shown: new Set() };
        if (name === 'hide') p.decls = HIDE;
        else if (name === 'style') p.decls = declarations(action[1]);
        else if (name !== 'remove') p.match = pattern(action[1]);
        programs.push(p);
      } catch (e) {}
    });

    // Style-only rules go into a sheet of ours, adopted again if the page
    // takes it away.
    var sheet = null;
    var adopt = function () {
      if (!sheetRules.length) return;
      try {
        if (!sheet) {
          sheet = new CSSStyleSheet();
          sheetRules.forEach(function (rule) { try { sheet.insertRule(rule, sheet.cssRules.length); } catch (e) {} });
        }
        if (doc.adoptedStyleSheets.indexOf(sheet) < 0) doc.adoptedStyleSheets = doc.adoptedStyleSheets.concat([sheet]);
      } catch (e) {}
    };
    adopt();
    if (!programs.length) {
      if (sheet) new Observer(adopt).observe(doc, { childList: true });
      return;
    }

    var act = function (p, nodes) {
      var found = new Set();
      nodes.forEach(function (n) {
        if (!isElement(n)) return;
        if (p.decls) {
          found.add(n);
          applyStyle(n, p.decls, !p.shown.has(n));
        } else if (p.name === 'remove') {
          n.remove();
        } else if (p.name === 'remove-attr') {
          n.getAttributeNames().forEach(function (k) { if (p.match(k)) n.removeAttribute(k); });
        } else if (p.name === 'remove-class') {
          Array.from(n.classList).forEach(function (c) { if (p.match(c)) n.classList.remove(c); });
        }
      });
      if (!p.decls) return;
      p.shown.forEach(function (n) { if (!found.has(n)) restoreStyle(n, p.decls); });
      p.shown = found;
    };

    var timer = 0, delay = MIN_DELAY, lastEnd = -1e9, cursor = 0, observer = null;
    var pass = function () {
      timer = 0;
      var start = now();
      adopt();
      while (cursor < programs.length) {
        var p = programs[cursor++];
        try { act(p, p.run(null)); } catch (e) { programs.splice(--cursor, 1); }
        if (now() - start > BUDGET_MS) break;
      }
      // What we changed ourselves is no reason for another pass.
      if (observer) observer.takeRecords();
      lastEnd = now();
      if (cursor < programs.length) { timer = setTimer(pass, delay); return; }
      cursor = 0;
    };
    var schedule = function () {
      if (timer) return;
      // Changes that come back soon after a pass mean a busy page: each
      // such pass waits twice as long, up to a second; a quiet spell resets.
      delay = now() - lastEnd < delay * 2 ? Math.min(delay * 2, MAX_DELAY) : MIN_DELAY;
      // On a quiet page the pass runs before the next frame is painted, so
      // what it hides is never seen; a hidden page paints no frames.
      if (delay === MIN_DELAY && doc.visibilityState === 'visible') timer = beforePaint(pass);
      else timer = setTimer(pass, delay);
    };
    var options = { childList: true, subtree: true };
    if (watched.any || watched.names.size) {
      options.attributes = true;
      if (!watched.any) options.attributeFilter = Array.from(watched.names);
    }
    observer = new Observer(schedule);
    observer.observe(doc, options);
    media.forEach(function (mq) { try { mq.addEventListener('change', schedule); } catch (e) {} });
    if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', schedule);
    schedule();
  } catch (e) {}
})
