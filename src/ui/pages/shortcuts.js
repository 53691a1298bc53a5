// The shortcut table, one copy for the toolbar page (keyOf) and the script
// injected into every content tab (tvKey). The build splices it into both
// documents where they say "/* @shortcuts */".
function keyOf(e) {
  if (e.metaKey) return '';
  var k = e.key || '';
  var c = k.length === 1 ? k.toLowerCase() : k;
  var ctrl = e.ctrlKey && !e.altKey, alt = e.altKey && !e.ctrlKey, sh = e.shiftKey;
  if (ctrl) {
    if (k === 'Tab') return sh ? 'p' : 'n';
    if (sh && k === 'PageDown') return 'mr';
    if (sh && k === 'PageUp') return 'ml';
    if (k === 'PageDown') return 'n';
    if (k === 'PageUp') return 'p';
    if (k === 'F4') return 'w';
    if (k === 'F5') return 'R';
    if (c === '+' || c === '=') return 'zi';
    if (c === '-' || c === '_') return 'zo';
    if (c === '0') return 'z0';
    if (sh) {
      var m = { n: 'N', t: 'T', b: 'B', a: 'A', r: 'R', w: 'W', o: 'bm', i: 'dev', j: 'dev', Delete: 'h' };
      return Object.prototype.hasOwnProperty.call(m, c) ? m[c] : '';
    }
    if (c.length === 1 && c >= '1' && c <= '9') return 'g' + c;
    if (c === 'g') return 'f';
    if (c === 'u') return 'src';
    if (c === 'p') return 'print';
    if (c === 'o') return 'open';
    if (c === 'q') return 'W';
    if (c.length === 1 && 'twlrfdhj'.indexOf(c) >= 0) return c;
    return '';
  }
  if (alt) {
    if (k === 'ArrowLeft') return 'back';
    if (k === 'ArrowRight') return 'fwd';
    if (k === 'Home') return 'home';
    if (c === 'd') return 'l';
    if (c === 'f' || c === 'e') return 'menu';
    return '';
  }
  if (e.ctrlKey || e.altKey) return '';  // Ctrl+Alt (AltGr) types text
  var f = { F5: 'r', F11: 'fs', F6: 'l', F3: 'f', F12: 'dev' };
  return Object.prototype.hasOwnProperty.call(f, k) ? f[k] : '';
}
