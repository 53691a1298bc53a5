// Not a test: renders every page and popup view in both languages and both
// themes into a folder of PNGs to look at. Usage: node screenshots.js <dir> [filter]
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { setup } = require('./harness');
const F = require('./fixtures');

const now = Math.floor(Date.now() / 1000);
const tabsD = encodeURIComponent(JSON.stringify([
  { id: 1, title: 'DuckDuckGo', url: 'https://duckduckgo.com/', on: false, pin: true, st: 'awake' },
  { id: 2, title: 'Example Domain', url: 'https://www.example.com/', on: true, pin: false, st: 'awake' },
  { id: 3, title: 'A sleepy tab', url: 'https://sleep.example.org/', on: false, pin: false, st: 'asleep' },
  { id: 4, title: 'Unloaded page', url: 'https://off.example.net/', on: false, pin: false, st: 'off' },
]));
const sugD = encodeURIComponent(JSON.stringify([
  { search: 'exam', url: '' },
  { url: 'https://www.example.com/', title: 'Example Domain', bm: true },
  { url: 'https://exam.example.org/results', title: 'Exam results', bm: false },
]));
const SHOTS = [
  ['toolbar', '/__toolbar', 1280, 119, { snap: F.snapshot({ bar: true, blocked: 17, bm: true, upd: '0.8.0', bms: [{ url: 'https://github.com/', title: 'GitHub' }, { url: 'https://news.example.com/', title: 'News' }] }) }],
  ['toolbar-saveerr', '/__toolbar', 1280, 85, { snap: F.snapshot({ blocked: 17, upd: '0.8.0', save_error: 'No space left on device' }) }],
  ['toolbar-saveerr-narrow', '/__toolbar', 700, 85, { snap: F.snapshot({ save_error: 'Read-only file system' }) }],
  ['toolbar-priv', '/__toolbar', 1280, 85, { snap: F.snapshot({ priv: true, url: 'http://plain.example.com/x', tabs: F.snapshot().tabs.map((t) => Object.assign({}, t, { priv: t.on })) }) }],
  ['toolbar-vert', '/__toolbar', 1280, 81, { snap: F.snapshot({ vert: true, bar: true, max: true }) }],
  ['toolbar-side', '/__toolbar', 232, 500, { side: true, snap: F.snapshot({ vert: true, groups: [{ n: 2, name: 'Research', col: false }, { n: 3, name: 'Folded', col: true }] }) }],
  ['menu', '/panel?k=menu&z=110&b=1&u=0.8.0', 300, 538],
  ['shields', '/panel?k=shields&host=example.com&n=17', 340, 500],
  ['shields-off', '/panel?k=shields&host=example.com&n=0', 340, 500, { state: { shields_off: ['example.com'] } }],
  ['shields-int', '/panel?k=shields&host=&n=0', 340, 500],
  ['tabmenu', '/panel?k=tabmenu&id=3&g=2&p=0&m=0', 228, 376],
  ['group', '/panel?k=group&n=2&name=Research', 262, 268],
  ['tabsearch', '/panel?k=tabsearch&d=' + tabsD, 380, 4 * 46 + 64],
  ['downloads', '/panel?k=downloads', 340, 4 * 58 + 70],
  ['find', '/panel?k=find', 380, 52],
  ['suggest', '/panel?k=suggest&d=' + sugD, 700, 3 * 42 + 10],
  ['settings-general', '/settings#general', 1280, 1100, { state: { importable: ['brave', 'edge'] } }],
  ['settings-shields', '/settings#shields', 1280, 1100, { state: { shields_off: ['a.example.com', 'b.example.org'], scripts_off: ['a.example.com'] } }],
  ['settings-passwords', '/settings#passwords', 1280, 900],
  ['settings-passwords-none', '/settings#passwords', 1280, 500, { pw: { can: false, logins: [], never: [] } }],
  ['settings-perf', '/settings#performance', 1280, 1200],
  ['settings-perf-narrow', '/settings#performance', 640, 1200, { state: { preset: 'custom' } }],
  ['settings-ext', '/settings#extensions', 1280, 700, { state: { extensions: ['/home/user/ext/dark-reader', '/home/user/ext/some-very-long-folder-name-that-goes-on-and-on/and-on'] } }],
  ['settings-about', '/settings#about', 1280, 900, { state: { update: { state: 'ready', version: '0.8.0', notes: 'Faster tabs.', error: '', checked: 0 } } }],
  ['settings-none-perf', '/settings#performance', 1280, 1200, { state: { services: {} } }],
  ['settings-none-about', '/settings#about', 1280, 900, { state: { services: {} } }],
  ['settings-none-shields', '/settings#shields', 1280, 1100, { state: { services: {} } }],
  ['library-history', '/library#history', 1280, 800],
  ['library-bookmarks', '/library#bookmarks', 1280, 600],
  ['library-downloads', '/library#downloads', 1280, 600],
  ['library-narrow', '/library#history', 600, 800],
  ['newtab', '/newtab', 1280, 900],
  ['newtab-narrow', '/newtab', 600, 1000],
  ['newtab-plain', '/newtab', 1280, 800, { nt: { welcome: false } }],
  ['notsecure', '/secure?u=' + encodeURIComponent('http://plain.example.com:8080/login'), 1280, 700],
];

(async () => {
  const out = process.argv[2] || '/tmp/tovra-shots';
  const filter = process.argv[3] || '';
  fs.mkdirSync(out, { recursive: true });
  const env = await setup();
  for (const [name, url, w, h, o = {}] of SHOTS) {
    if (filter && !name.includes(filter)) continue;
    for (const lang of ['en', 'nb']) {
      for (const scheme of ['light', 'dark']) {
        env.server.data['/state'] = F.state(Object.assign({ lang }, o.state || {}));
        const lib = F.library(now, { lang });
        lib.downloads[0].size = 1234567;
        Object.assign(lib.downloads[1], { size: 2000000000, got: 500000000 });
        lib.downloads.push({ name: 'stopped.bin', url: 'https://e.example/1', path: '/p/1', t: now - 5, state: 'cancelled' });
        env.server.data['/data/library'] = lib;
        env.server.data['/data/newtab'] = F.newtab(Object.assign({ lang }, o.nt || {}));
        env.server.data['/data/passwords'] = F.passwords(Object.assign({ lang }, o.pw || {}));
        const p = await env.page({ width: w, height: h, scheme, side: o.side });
        await p.goto(env.server.base + url);
        if (o.snap) await p.evaluate((s) => setState(s), Object.assign({}, o.snap, { lang }));
        await p.waitForTimeout(400);
        await p.screenshot({ path: path.join(out, `${name}-${lang}-${scheme}.png`) });
        if (p.errors.length) console.log(name, p.errors);
        await p.closeAll();
      }
    }
  }
  await env.close();
})();
