#include "app/frame_cap.h"

#include "api/webview.h"

namespace tovra {

std::string_view frame_cap_script() {
  // The callbacks of one frame run together, in the order asked, with the
  // frame's own time, as the engine runs them; a throwing callback is
  // reported and the rest still run. Skipped frames ask for the next one
  // and change nothing, so the engine draws nothing for them. Only web
  // pages: our own pages draw rarely and keep the engine's pace.
  return R"JS((function(){
if (!/^https?:$/.test(location.protocol)) return;
var w = window, raf = w.requestAnimationFrame, caf = w.cancelAnimationFrame;
if (typeof raf !== 'function') return;
var MIN = 1000 / 30 - 4, last = -1e9, queue = new Map(), next = 1, pending = 0;
function run(t) {
  pending = 0;
  if (t - last < MIN) { pending = raf.call(w, run); return; }
  last = t;
  var q = queue; queue = new Map();
  q.forEach(function (cb) {
    try { cb(t); } catch (e) { Promise.reject(e); }
  });
}
function request(cb) {
  if (typeof cb !== 'function') return raf.call(w, cb);
  var id = next++;
  queue.set(id, cb);
  if (!pending) pending = raf.call(w, run);
  return id;
}
function cancel(id) { queue.delete(id); }
Object.defineProperty(w, 'requestAnimationFrame', {value: request, writable: true, configurable: true, enumerable: true});
Object.defineProperty(w, 'cancelAnimationFrame', {value: cancel, writable: true, configurable: true, enumerable: true});
})();)JS";
}

void sync_frame_cap(Webview& webview, std::optional<int>& id, bool on) {
  if (on == id.has_value()) return;
  if (on) {
    id = webview.add_init_script(std::string(frame_cap_script()));
  } else {
    webview.remove_init_script(*id);
    id.reset();
  }
}

}  // namespace tovra
