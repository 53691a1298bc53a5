#include "platform/qt/scripts.h"

#include "core/internal_urls.h"

namespace tovra::qt::scripts {

QString is_our_document() {
  return QStringLiteral("(location.protocol==='") +
         QString::fromUtf8(kInternalScheme.data(), static_cast<qsizetype>(kInternalScheme.size())) +
         QStringLiteral(":')");
}

QString ipc_main_world() {
  return QStringLiteral("(function(){\n  if (!") + is_our_document() + QStringLiteral(R"JS( || (window.ipc && window.ipc.__tv)) return;
  var send = function(t){ window.dispatchEvent(new CustomEvent('__tovra_ipc', {detail: String(t)})); };
  window.ipc = {postMessage: send, __tv: true};
})();)JS");
}

QString ipc_bridge(const QString& qwebchannel_js) {
  // The whole client sits behind the test, so a web page's isolated world
  // never even defines it.
  return QStringLiteral("(function(){\nif (!") + is_our_document() + QStringLiteral(") return;\n") + qwebchannel_js +
         QStringLiteral(R"JS(
;(function(){
  var queue = [], bridge = null;
  var origin = function(){ return String(location.origin); };
  window.addEventListener('__tovra_ipc', function(e){
    var t = e.detail;
    if (typeof t !== 'string') return;
    if (bridge) bridge.post(origin(), t); else queue.push(t);
  }, true);
  new QWebChannel(qt.webChannelTransport, function(ch){
    bridge = ch.objects.tovra_bridge;
    var q = queue; queue = null;
    q.forEach(function(t){ bridge.post(origin(), t); });
  });
})();
})();)JS");
}

QString fetch_shim() {
  return QStringLiteral("(function(){\n  if (!") + is_our_document() + QStringLiteral(R"JS( || !window.fetch) return;
  var native = window.fetch;
  window.fetch = function(input, init){
    var raw = (typeof input === 'string') ? input : (input && input.url) || String(input);
    var abs;
    try { abs = new URL(raw, location.href); } catch (e) { return native.apply(this, arguments); }
    if (abs.origin !== location.origin) return native.apply(this, arguments);
    var method = (init && init.method) || (input && input.method) || 'GET';
    var body = init && init.body;
    return new Promise(function(resolve, reject){
      var x = new XMLHttpRequest();
      x.open(method, abs.href);
      x.responseType = 'arraybuffer';
      x.onload = function(){
        var h = new Headers();
        x.getAllResponseHeaders().trim().split(/[\r\n]+/).forEach(function(l){
          var i = l.indexOf(':'); if (i > 0) h.append(l.slice(0, i).trim(), l.slice(i + 1).trim());
        });
        resolve(new Response(x.response, {status: x.status || 200, headers: h}));
      };
      x.onerror = function(){ reject(new TypeError('Failed to fetch')); };
      x.send(body === undefined ? null : body);
    });
  };
})();)JS");
}

QString scheme_override(const QString& initial) {
  QString js = QStringLiteral(R"JS((function(){
  if (window.__tvScheme) return;
  var orig = new Map();  // rule path -> the media text the page wrote
  var mode = '%1';
  var nativeMM = window.matchMedia.bind(window);
  var answer = function(text){
    if (!mode || !/prefers-color-scheme/.test(text)) return text;
    var dark = /prefers-color-scheme\s*:\s*dark/.test(text);
    var light = /prefers-color-scheme\s*:\s*light/.test(text);
    return ((dark && mode === 'dark') || (light && mode === 'light')) ? 'all' : 'not all';
  };
  var walk = function(rules, path){
    for (var i = 0; i < rules.length; i++) {
      var r = rules[i], key = path + '/' + i;
      if (r.media && r.cssRules) {
        var text = orig.has(key) ? orig.get(key) : r.media.mediaText;
        if (/prefers-color-scheme/.test(text)) {
          orig.set(key, text);
          var want = answer(text);
          if (r.media.mediaText !== want) r.media.mediaText = want;
        }
      }
      if (r.cssRules) walk(r.cssRules, key);
    }
  };
  var apply = function(){
    var sheets = document.styleSheets;
    for (var i = 0; i < sheets.length; i++) {
      var rules; try { rules = sheets[i].cssRules; } catch (e) { continue; }
      walk(rules, String(i));
    }
    if (document.documentElement) document.documentElement.style.colorScheme = mode;
  };
  window.matchMedia = function(q){ return nativeMM(answer(String(q))); };
  window.__tvScheme = function(m){ mode = m || ''; apply(); };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', apply);
  else apply();
})();)JS");
  return js.arg(initial);
}

}  // namespace tovra::qt::scripts
