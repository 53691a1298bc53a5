// Injected into every content tab before the page's own scripts. It turns
// browser shortcuts into short codes and hands them to the shell, so they work
// while a web page has the keyboard. The table is shared with the toolbar
// (shortcuts.js, spliced in at build time). A click in the page is seen by
// the window itself, which closes any popup; the page is not asked.
(function () {
  'use strict';
  /* @shortcuts */
  var tvKey = keyOf;
  function post(s) {
    var ipc = window.ipc;
    if (ipc && typeof ipc.postMessage === 'function') ipc.postMessage(s);
  }
  window.addEventListener('keydown', function (e) {
    var code = tvKey(e);
    if (!code) return;
    e.preventDefault();
    post(code);
  }, true);
})();
