// Helpers every interface page uses. The build splices this file into each
// document where it says "/* @common */".
var $ = function (id) { return document.getElementById(id); };
function send(o) {
  var ipc = window.ipc;
  if (ipc && typeof ipc.postMessage === 'function') ipc.postMessage(JSON.stringify(o));
}
function pickLang(l) {
  if (l === 'nb' || l === 'en') return l;
  var nav = (navigator.language || '').toLowerCase() || 'en';
  return /^(nb|no|nn)/.test(nav) ? 'nb' : 'en';
}
function el(tag, cls, text) {
  var e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
}
function str(v) { return typeof v === 'string' ? v : ''; }
// A site's icon when `icon` is a web address, else `tile`; an icon that
// fails to load gives way to the tile.
function iconOr(icon, tile) {
  if (typeof icon !== 'string' || !/^https?:\/\//i.test(icon)) return tile;
  var img = el('img', 'fav');
  img.alt = '';
  img.onerror = function () { img.replaceWith(tile); };
  img.src = icon;
  return img;
}
// A byte count as people read file sizes: "812 KB", "4.2 MB", "1,3 GB" in
// Norwegian. Units of 1 000, as file managers on this system show them.
function fileSize(n, lang) {
  if (typeof n !== 'number' || !(n >= 0)) n = 0;
  var loc = lang === 'nb' ? 'nb-NO' : 'en-US', units = ['B', 'KB', 'MB', 'GB', 'TB'], u = 0;
  while (n >= 1000 && u < units.length - 1) { n /= 1000; ++u; }
  var digits = u >= 2 && n < 100 ? 1 : 0;
  return n.toLocaleString(loc, { minimumFractionDigits: digits, maximumFractionDigits: digits }) + ' ' + units[u];
}
// A download record's byte counts; anything but a positive number is 0.
function dlBytes(d) {
  function pos(v) { return typeof v === 'number' && v > 0 ? v : 0; }
  return { size: pos(d.size), got: pos(d.got) };
}
// How far a running or finished download has come, in the page's words
// (w.going, w.of with {a} and {b}, w.done): "2.1 MB of 8.4 MB",
// "Downloading… 3.0 MB", "Done · 8.4 MB".
// A running download's pace in the page's words (w.paused, w.rate with {r},
// w.left with {t}): "Paused", "1.2 MB/s · 8 s left"; "" while unknown.
function dlPace(d, w, lang) {
  if (d.state !== 'downloading') return '';
  if (d.paused) return w.paused;
  var n = dlBytes(d), bps = typeof d.bps === 'number' && d.bps > 0 ? d.bps : 0;
  if (!bps) return '';
  var out = w.rate.replace('{r}', fileSize(bps, lang));
  if (n.size > n.got) {
    var s = Math.ceil((n.size - n.got) / bps);
    var t = s < 60 ? s + ' s' : s < 3600 ? Math.ceil(s / 60) + ' min' : Math.floor(s / 3600) + ' h ' + Math.ceil((s % 3600) / 60) + ' min';
    out += ' · ' + w.left.replace('{t}', t);
  }
  return out;
}
function dlProgress(d, w, lang) {
  var n = dlBytes(d);
  if (d.state === 'done') return n.size ? w.done + ' · ' + fileSize(n.size, lang) : w.done;
  if (n.size) return w.of.replace('{a}', fileSize(n.got, lang)).replace('{b}', fileSize(n.size, lang));
  return n.got ? w.going + ' ' + fileSize(n.got, lang) : w.going;
}
