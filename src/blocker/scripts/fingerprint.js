(function () {
  // Our own pages (each form of their address) are never altered.
  if (location.hostname === 'tovra.localhost') return;
  var SEED = __SEED__ >>> 0;
  function rnd(i) {
    var x = (SEED ^ Math.imul(i + 1, 2654435761)) >>> 0;
    x = (x ^ (x >>> 15)) >>> 0;
    x = Math.imul(x, 2246822519) >>> 0;
    x = (x ^ (x >>> 13)) >>> 0;
    return x >>> 0;
  }
  try {
    var getImageData = CanvasRenderingContext2D.prototype.getImageData;
    var nudge = function (d) {
      var a = d.data;
      for (var i = 0, n = 0; i + 3 < a.length; i += 4, n++) {
        if (rnd(n) % 23 === 0) {
          a[i] ^= 1;
          a[i + 2] ^= 1;
        }
      }
      return d;
    };
    CanvasRenderingContext2D.prototype.getImageData = function () {
      return nudge(getImageData.apply(this, arguments));
    };
    var mark = function (canvas) {
      try {
        var ctx = canvas.getContext('2d');
        if (!ctx || !canvas.width || !canvas.height) return;
        var w = Math.min(canvas.width, 64), h = Math.min(canvas.height, 64);
        ctx.putImageData(nudge(getImageData.call(ctx, 0, 0, w, h)), 0, 0);
      } catch (e) {}
    };
    var toDataURL = HTMLCanvasElement.prototype.toDataURL;
    var toBlob = HTMLCanvasElement.prototype.toBlob;
    HTMLCanvasElement.prototype.toDataURL = function () {
      mark(this);
      return toDataURL.apply(this, arguments);
    };
    HTMLCanvasElement.prototype.toBlob = function () {
      mark(this);
      return toBlob.apply(this, arguments);
    };
  } catch (e) {}
  try {
    Object.defineProperty(Navigator.prototype, 'hardwareConcurrency', {
      get: function () { return 4; },
      configurable: true
    });
    Object.defineProperty(Navigator.prototype, 'deviceMemory', {
      get: function () { return 8; },
      configurable: true
    });
  } catch (e) {}
  try {
    var getChannelData = AudioBuffer.prototype.getChannelData;
    AudioBuffer.prototype.getChannelData = function () {
      var data = getChannelData.apply(this, arguments);
      if (!('__tv' in this)) {
        this.__tv = 1;
        for (var i = 0; i < data.length; i += 101) data[i] += ((rnd(i) % 3) - 1) * 1e-7;
      }
      return data;
    };
  } catch (e) {}
  try {
    var readPixels = WebGLRenderingContext.prototype.readPixels;
    WebGLRenderingContext.prototype.readPixels = function () {
      var r = readPixels.apply(this, arguments);
      var buf = arguments[6];
      if (buf && buf.length) {
        for (var i = 0; i < buf.length; i += 124) buf[i] ^= 1;
      }
      return r;
    };
  } catch (e) {}
})();
