(function () {
  if (window.__tvYT) return;
  window.__tvYT = 1;
  var KEYS = ['adPlacements', 'playerAds', 'adSlots', 'adBreakHeartbeatParams'];
  function clean(o) {
    try {
      if (!o || typeof o !== 'object') return o;
      for (var i = 0; i < KEYS.length; i++) {
        if (KEYS[i] in o) {
          try { delete o[KEYS[i]]; } catch (e) { o[KEYS[i]] = undefined; }
        }
      }
      if (o.playerResponse) clean(o.playerResponse);
      if (o.response && o.response.playerResponse) clean(o.response.playerResponse);
    } catch (e) {}
    return o;
  }
  function hasAds(r) {
    return !!r && typeof r === 'object' &&
        ('adPlacements' in r || 'playerAds' in r || 'adSlots' in r ||
         (!!r.playerResponse && typeof r.playerResponse === 'object' &&
          ('adPlacements' in r.playerResponse || 'playerAds' in r.playerResponse)));
  }
  try {
    var parse = JSON.parse;
    JSON.parse = function () {
      var r = parse.apply(this, arguments);
      return hasAds(r) ? clean(r) : r;
    };
  } catch (e) {}
  try {
    var json = Response.prototype.json;
    Response.prototype.json = function () {
      return json.apply(this, arguments).then(function (r) { return hasAds(r) ? clean(r) : r; });
    };
  } catch (e) {}
  try {
    var stored;
    Object.defineProperty(window, 'ytInitialPlayerResponse', {
      configurable: true,
      get: function () { return stored; },
      set: function (v) { stored = clean(v); }
    });
  } catch (e) {}
  try {
    var css = '#masthead-ad,#player-ads,ytd-ad-slot-renderer,ytd-in-feed-ad-layout-renderer,' +
        'ytd-banner-promo-renderer,ytd-statement-banner-renderer,ytd-display-ad-renderer,' +
        'ytd-promoted-sparkles-web-renderer,ytd-promoted-video-renderer,ytd-companion-slot-renderer,' +
        '.ytd-merch-shelf-renderer,.ytp-ad-overlay-container,.ytp-ad-text-overlay,.video-ads' +
        '{display:none!important}';
    var addStyle = function () {
      var s = document.createElement('style');
      s.textContent = css;
      (document.head || document.documentElement).appendChild(s);
    };
    if (document.documentElement) addStyle();
    else document.addEventListener('DOMContentLoaded', addStyle);
  } catch (e) {}
  setInterval(function () {
    try {
      var player = document.querySelector('.html5-video-player');
      if (!player || !player.classList.contains('ad-showing')) return;
      var video = document.querySelector('video.html5-main-video');
      if (video) {
        try {
          video.muted = true;
          if (isFinite(video.duration) && video.duration > 0) video.currentTime = video.duration;
        } catch (e) {}
      }
      var skip = document.querySelector('.ytp-ad-skip-button,.ytp-ad-skip-button-modern,.ytp-skip-ad-button');
      if (skip) skip.click();
    } catch (e) {}
  }, 250);
})();
