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
