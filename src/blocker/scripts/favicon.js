(function () {
  try {
    if (location.protocol !== 'http:' && location.protocol !== 'https:') return;
    var links = document.getElementsByTagName('link');
    var found = null;
    for (var i = 0; i < links.length; i++) {
      var rel = (links[i].getAttribute('rel') || '').toLowerCase().trim();
      if (rel.split(/\s+/).indexOf('icon') >= 0 || rel === 'shortcut icon' || rel === 'apple-touch-icon') {
        found = links[i];
        break;
      }
    }
    var href = found && found.getAttribute('href') ? found.href : '';
    window.ipc.postMessage('icon:' + (href || location.origin + '/favicon.ico'));
  } catch (e) {}
})();
