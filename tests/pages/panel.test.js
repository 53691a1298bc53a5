'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup } = require('./harness');
const F = require('./fixtures');

let env;
before(async () => { env = await setup(); });
after(async () => { await env.close(); });

async function panel(query, opts = {}) {
  env.server.data['/state'] = opts.state === null ? null : F.state(opts.state || {});
  const p = await env.page(Object.assign({ width: 380, height: 540 }, opts));
  await p.goto(env.server.base + '/panel?' + query);
  await p.waitForFunction(() => document.readyState === 'complete');
  await p.waitForLoadState('networkidle');
  // The size report goes with every load; tests of the other messages leave it out.
  const all = p.msgs;
  p.msgs = async () => (await all()).filter((m) => m.t !== 'popsize');
  p.sizes = async () => (await all()).filter((m) => m.t === 'popsize');
  return p;
}
const texts = (p, sel) => p.$$eval(sel, (es) => es.map((e) => e.textContent));
const q = (o) => new URLSearchParams(o).toString();

test('menu: rows, shortcut labels, zoom figure, bookmark and update rows, messages', async () => {
  const p = await panel(q({ k: 'menu', z: '110', b: '0', u: '' }));
  assert.deepEqual(await texts(p, '#menu .m span'), ['New tab', 'New private tab', 'Reopen closed tab', 'Bookmark this page', 'Bookmarks',
    'History', 'Downloads', 'Find in page', 'Bookmarks bar', 'Print…', 'Full screen', 'Settings']);
  assert.deepEqual(await texts(p, '#menu kbd'), ['Ctrl+T', 'Ctrl+Shift+N', 'Ctrl+Shift+T', 'Ctrl+D', 'Ctrl+H', 'Ctrl+J', 'Ctrl+F', 'Ctrl+Shift+B', 'F11']);
  assert.equal(await p.textContent('#zv'), '110%');
  const order = ['newtab', 'private', 'reopen', 'bookmark', 'bookmarks', 'history', 'downloads', 'find', 'bar', 'print', 'fullscreen', 'settings'];
  const rows = await p.$$('#menu .m');
  for (const r of rows) await r.click();
  for (const s of ['.zg button >> nth=0', '#zv', '.zg button >> nth=2']) await p.click(s);
  assert.deepEqual((await p.msgs()).map((m) => m.v), order.concat(['zoomout', 'zoom0', 'zoomin']));
  // The program rewrites the zoom figure by script.
  await p.evaluate(() => { document.getElementById('zv').textContent = '120%'; });
  assert.equal(await p.textContent('#zv'), '120%');

  const p2 = await panel(q({ k: 'menu', b: '1', u: '0.8.0' }), { state: { lang: 'nb' } });
  const all = await texts(p2, '#menu .m span');
  assert.ok(all.includes('Fjern bokmerke'));
  assert.equal(all[all.length - 1], 'Start på nytt for å oppdatere til 0.8.0');
  assert.equal(await p2.textContent('#zv'), '100%');
  await p2.click('.m.updr');
  assert.deepEqual(await p2.msgs(), [{ t: 'menu', v: 'update' }]);
});

test('shields: switches follow the site lists and send site messages', async () => {
  const p = await panel(q({ k: 'shields', host: 'shop.example', n: '1234' }), { state: { blocked_total: 98765, scripts_off: ['shop.example'], allow_location: ['shop.example'], allow_media: ['other.example'] } });
  assert.deepEqual(await p.evaluate(() => ['swmain', 'swscripts', 'swmedia', 'swlocation'].map((id) => document.getElementById(id).checked)), [true, true, false, true]);
  assert.equal(await p.textContent('.sh-st'), 'Shields are up for this site');
  assert.deepEqual(await texts(p, '.cnt b'), ['1,234', '98,765']);
  await p.click('#swscripts');
  await p.click('#swmedia');
  await p.click('#swlocation');
  await p.click('#swmain');
  await p.click('#sset');
  assert.deepEqual(await p.msgs(), [
    { t: 'site', host: 'shop.example', k: 'scripts', v: false },
    { t: 'site', host: 'shop.example', k: 'media', v: true },
    { t: 'site', host: 'shop.example', k: 'location', v: false },
    { t: 'site', host: 'shop.example', k: 'shield', v: true },
    { t: 'menu', v: 'shields_settings' },
  ]);

  const down = await panel(q({ k: 'shields', host: 'shop.example', n: '0' }), { state: { shields_off: ['shop.example'], lang: 'nb' } });
  assert.equal(await down.textContent('.sh-st'), 'Shields er av for dette nettstedet');
  assert.equal(await down.$eval('#swmain', (s) => s.checked), false);
  assert.equal(await down.$eval('#swscripts', (s) => getComputedStyle(s.closest('.row')).opacity), '0.45');
  await down.click('#swmain');
  assert.deepEqual(await down.msgs(), [{ t: 'site', host: 'shop.example', k: 'shield', v: false }]);

  const internal = await panel(q({ k: 'shields', host: '', n: '0' }));
  assert.equal(await internal.textContent('.sh-h'), 'Tovra');
  assert.equal(await internal.textContent('.int'), "Tovra's own pages are never blocked.");
  assert.equal(await internal.$$eval('#shields input', (i) => i.length), 0);

  // No /state: defaults (English, nothing in the lists, a total of 0).
  const nostate = await panel(q({ k: 'shields', host: 'a.example', n: '' }), { state: null });
  assert.deepEqual(await texts(nostate, '.cnt b'), ['0', '0']);
  assert.equal(await nostate.$eval('#swmain', (s) => s.checked), true);
});

test('shields: with no filter list loaded the popup says so and why instead of "up"', async () => {
  // [state, expected status line, whether the reason shows]
  const cases = [
    [{ filters: { loaded: false } }, 'No filter lists yet: ads and trackers are not blocked', true],
    [{ filters: { loaded: false }, lang: 'nb' }, 'Ingen filterlister ennå: annonser og sporere blokkeres ikke', true],
    // Shields down for the site, or blocking switched off: the lists are not the reason.
    [{ filters: { loaded: false }, shields_off: ['shop.example'] }, 'Shields are down for this site', false],
    [{ filters: { loaded: false }, block_ads: false }, 'Shields are up for this site', false],
    [{ filters: { loaded: true } }, 'Shields are up for this site', false],
  ];
  for (const [state, line, why] of cases) {
    const p = await panel(q({ k: 'shields', host: 'shop.example', n: '0' }), { state });
    assert.equal(await p.textContent('#shst'), line, JSON.stringify(state));
    assert.equal(await p.$$eval('.nol', (e) => e.length), why ? 1 : 0, JSON.stringify(state));
    if (why) assert.match(await p.textContent('.nol'), /network|nettverk/);
    await p.closeAll();
  }
});

test('menus, the shields and the downloads popup report a height that holds their content and nothing more', async () => {
  const cases = [
    ['menu', { k: 'menu', z: '100', b: '0', u: '' }, 300, {}],
    ['menu', { k: 'menu', z: '100', b: '0', u: '0.8.0' }, 300, { lang: 'nb' }],
    ['tabmenu', { k: 'tabmenu', id: '3', g: '0', p: '0', m: '0' }, 228, {}],
    ['tabmenu', { k: 'tabmenu', id: '3', g: '2', p: '0', m: '0' }, 228, {}],
    ['group', { k: 'group', n: '2', name: 'Research' }, 262, {}],
    ['shields', { k: 'shields', host: 'example.com', n: '17' }, 340, {}],
    ['shields', { k: 'shields', host: 'example.com', n: '17' }, 340, { lang: 'nb', filters: { loaded: false } }],
    ['shields', { k: 'shields', host: '', n: '0' }, 340, {}],
    ['downloads', { k: 'downloads' }, 340, {}],
    ['downloads', { k: 'downloads' }, 340, { lang: 'nb' }],
    ['perm', { k: 'perm', n: '4', site: 'example.com', p: 'notifications' }, 340, {}],
    ['perm', { k: 'perm', n: '4', site: 'a-rather-long-name.example.com', p: 'pointer' }, 340, { lang: 'nb' }],
    ['pwsave', { k: 'pwsave', n: '2', site: 'a-rather-long-name.example.com:8443', up: '1' }, 400, { lang: 'nb' }],
  ];
  env.server.data['/data/library'] = F.library(1700000000);
  for (const [kind, query, width, state] of cases) {
    const what = JSON.stringify([query, state]);
    const p = await panel(q(query), { width, height: 700, state });
    const sizes = await p.sizes();
    assert.equal(sizes.length, 1, what);
    assert.equal(sizes[0].k, kind, what);
    const h = sizes[0].h;
    await p.setViewportSize({ width, height: h });
    const fit = await p.evaluate((k) => {
      const v = document.getElementById(k), last = v.lastElementChild.getBoundingClientRect().bottom;
      return { cut: v.scrollHeight - v.clientHeight, blank: innerHeight - last };
    }, kind);
    assert.equal(fit.cut, 0, what + ' content cut off');
    assert.ok(fit.blank >= 0 && fit.blank < 18, `${what}: ${fit.blank} px blank below the content`);
    await p.closeAll();
  }
  // Kinds sized when they open say nothing.
  const find = await panel(q({ k: 'find' }));
  assert.deepEqual(await find.sizes(), []);
});

test('tab menu: pin and mute wording, group dots and group rows, messages carry the id', async () => {
  const p = await panel(q({ k: 'tabmenu', id: '42', g: '3', p: '1', m: '1' }));
  assert.deepEqual(await texts(p, '#tabmenu .m span'), ['Reload', 'Duplicate', 'Unpin tab', 'Unmute tab', 'Remove from group', 'Close the whole group',
    'Close tab', 'Close other tabs', 'Close tabs to the right']);
  assert.deepEqual(await p.$$eval('.gd', (d) => d.map((x) => x.title + (x.classList.contains('cur') ? '*' : ''))), ['Group 1', 'Group 2', 'Group 3*', 'Group 4', 'Group 5', 'Group 6']);
  for (const r of await p.$$('#tabmenu .m')) await r.click();
  await p.click('.gd >> nth=5');
  assert.deepEqual((await p.msgs()).map((m) => [m.t, m.id, m.v]), ['reload', 'dup', 'pin', 'mute', 'g0', 'closegrp', 'close', 'others', 'right', 'g6'].map((v) => ['tab', 42, v]));

  const plain = await panel(q({ k: 'tabmenu', id: '7', g: '0', p: '0', m: '0' }));
  assert.deepEqual(await texts(plain, '#tabmenu .m span'), ['Reload', 'Duplicate', 'Pin tab', 'Mute tab', 'Close tab', 'Close other tabs', 'Close tabs to the right']);
  assert.equal(await plain.$$eval('.gd.cur', (d) => d.length), 0);
});

test('group editor: prefilled, focused and selected; every keystroke renames; Enter closes', async () => {
  const p = await panel(q({ k: 'group', n: '2', name: 'Research' }), { clock: true });
  await p.clock.runFor(60);
  assert.deepEqual(await p.$eval('#gname', (i) => [document.activeElement === i, i.value, i.selectionStart, i.selectionEnd, i.maxLength, i.placeholder]),
    [true, 'Research', 0, 8, 24, 'Name this group']);
  await p.keyboard.type('Io');
  await p.keyboard.press('Enter');
  await p.click('.gd >> nth=3');
  for (const r of await p.$$('#gbody .m')) await r.click();
  assert.deepEqual(await p.msgs(), [
    { t: 'group', n: 2, v: 'name', name: 'I' }, { t: 'group', n: 2, v: 'name', name: 'Io' }, { t: 'key', k: 'c' },
    { t: 'group', n: 2, v: 'color', c: 4 },
    { t: 'group', n: 2, v: 'newtab' }, { t: 'group', n: 2, v: 'ungroup' }, { t: 'group', n: 2, v: 'close' },
  ]);
  assert.equal(await p.$eval('.gd.cur', (d) => d.title), 'Group 2');
});

test('tab search and suggestions: a known icon shows, a broken, unsafe or missing one leaves the letter', async () => {
  const base = env.server.base;
  const d = JSON.stringify([
    { id: 1, title: 'A', url: 'https://a.example/', on: true, pin: false, st: 'awake', icon: base + '/__icon.png' },
    { id: 2, title: 'B', url: 'https://b.example/', on: false, pin: false, st: 'awake', icon: base + '/__nope.png' },
    { id: 3, title: 'C', url: 'https://c.example/', on: false, pin: false, st: 'awake', icon: 'javascript:alert(1)' },
    { id: 4, title: 'D', url: 'https://d.example/', on: false, pin: false, st: 'awake' },
  ]);
  const p = await panel(q({ k: 'tabsearch', d }));
  await p.waitForFunction(() => document.querySelectorAll('#tsl img').length === 1 && document.querySelector('#tsl img').complete);
  const tiles = (pg, sel) => pg.$$eval(sel, (r) => r.map((x) => (x.querySelector('img') && x.querySelector('img').naturalWidth === 1 ? 'icon'
    : x.querySelector('.lt') ? x.querySelector('.lt').textContent : 'search')));
  assert.deepEqual(await tiles(p, '#tsl .sg'), ['icon', 'B', 'C', 'D']);

  const s = JSON.stringify([{ search: 'a', url: '' }, { url: 'https://a.example/', title: 'A', bm: false, icon: base + '/__icon.png' },
    { url: 'https://b.example/', title: 'B', bm: false, icon: base + '/__nope.png' }, { url: 'https://d.example/', title: 'D', bm: false }]);
  const sug = await panel(q({ k: 'suggest', d: s }));
  await sug.waitForFunction(() => document.querySelectorAll('#sug img').length === 1 && document.querySelector('#sug img').complete);
  assert.deepEqual(await tiles(sug, '#sug .sg'), ['search', 'icon', 'B', 'D']);
});

test('tab search: filter, highlight, arrows, Enter and press; text stays text', async () => {
  const d = JSON.stringify([
    { id: 1, title: 'Mail <img src=x onerror=alert(1)>', url: 'https://mail.example/', on: false, pin: true, st: 'awake' },
    { id: 2, title: 'Example', url: 'https://www.example.com/', on: true, pin: false, st: 'awake' },
    { id: 3, title: 'Sleepy', url: 'https://sleep.example.org/', on: false, pin: false, st: 'asleep' },
    { id: 4, title: '', url: 'https://off.example.net/', on: false, pin: false, st: 'off' },
  ]);
  const p = await panel(q({ k: 'tabsearch', d }));
  assert.equal(await p.evaluate(() => document.activeElement.id), 'tsq');
  const rows = () => p.$$eval('#tsl .sg', (r) => r.map((x) => (x.classList.contains('hi') ? '>' : '') + x.querySelector('.tt').textContent + '|' + x.querySelector('.sm').textContent + (x.querySelector('.on') ? '●' : '')));
  assert.deepEqual(await rows(), ['>Mail <img src=x onerror=alert(1)>|mail.example', 'Example|example.com●', 'Sleepy|sleep.example.org · asleep', 'off.example.net|off.example.net · unloaded']);
  assert.equal(await p.$$eval('#tsl img', (i) => i.length), 0);
  await p.keyboard.press('ArrowDown');
  await p.keyboard.press('ArrowDown');
  await p.keyboard.press('ArrowDown');
  await p.keyboard.press('ArrowDown');  // stays on the last row
  await p.keyboard.press('Enter');
  await p.keyboard.type('  EXAMPLE ');
  assert.deepEqual(await rows(), ['>Mail <img src=x onerror=alert(1)>|mail.example', 'Example|example.com●', 'Sleepy|sleep.example.org · asleep', 'off.example.net|off.example.net · unloaded']);
  await p.fill('#tsq', 'EXAMPLE.COM');
  assert.deepEqual(await rows(), ['>Example|example.com●']);
  await p.keyboard.press('ArrowUp');
  await p.keyboard.press('Enter');
  await p.fill('#tsq', 'nothing like it');
  assert.deepEqual(await texts(p, '#tsl .empty'), ['No tabs match.']);
  await p.fill('#tsq', 'sleep');
  await p.click('#tsl .sg');
  assert.deepEqual(await p.msgs(), [{ t: 'tab', id: 4, v: 'select' }, { t: 'tab', id: 2, v: 'select' }, { t: 'tab', id: 3, v: 'select' }]);

  const broken = await panel(q({ k: 'tabsearch', d: '{not json' }));
  assert.deepEqual(await texts(broken, '#tsl .empty'), ['No tabs match.']);
});

test('downloads: first five, sizes and progress, cancel, show in folder, polling every 800 ms', async () => {
  const now = 1700000000;
  const lib = F.library(now);
  lib.downloads[0].size = 1234567;
  Object.assign(lib.downloads[1], { size: 2000000000, got: 500000000 });
  lib.downloads = lib.downloads.concat([
    { name: 'stopped.bin', url: 'https://e.example/1', path: '/p/1', t: now, state: 'cancelled' },
    { name: 'stream.bin', url: 'https://e.example/2', path: '/p/2', t: now, state: 'downloading', size: 0, got: 812000 },
    { name: 'sixth.bin', url: 'https://e.example/3', path: '/p/3', t: now, state: 'done' }]);
  env.server.data['/data/library'] = lib;
  const p = await panel(q({ k: 'downloads' }), { clock: true });
  await p.waitForSelector('#dll .dr');
  assert.deepEqual(await texts(p, '#dll .nm'), ['report.pdf', 'big.iso', 'https://x.example.com/broken.zip', 'stopped.bin', 'stream.bin']);
  assert.deepEqual(await texts(p, '#dll .st'), ['Done · 1.2 MBShow in folder×', '500 MB of 2.0 GBPauseCancel', 'Failed',
    'CancelledRetry×', 'Downloading… 812 KBPauseCancel']);
  // A known size fills its bar; an unknown one slides.
  assert.equal(await p.$eval('#dll .dr >> nth=1 >> .fill', (f) => f.style.width), '25%');
  assert.equal(await p.$$eval('#dll .ind', (x) => x.length), 1);
  assert.equal(await p.$$eval('#dll .st.bad', (x) => x.length), 1, 'a cancelled download is not shown as a failure');
  assert.equal(await p.$eval('#dll .st.bad', (s) => getComputedStyle(s).color), 'rgb(229, 72, 77)');
  // The finished file's name opens it; each row's buttons act on its own path.
  await p.click('#dll .dr >> nth=0 >> .nm');
  await p.click('#dll .dr >> nth=0 >> .st button >> nth=0');
  await p.click('#dll .dr >> nth=1 >> .st button >> nth=0');
  await p.click('#dll .dr >> nth=1 >> .st button >> nth=1');
  await p.click('#dll .dr >> nth=3 >> .st button >> nth=0');
  await p.click('#dll .dr >> nth=3 >> .rm');
  await p.click('#dla');
  assert.deepEqual(await p.msgs(), [{ t: 'dl', a: 'open', v: '/home/u/Downloads/report.pdf' },
    { t: 'showfile', v: '/home/u/Downloads/report.pdf' }, { t: 'dl', a: 'pause', v: '/home/u/Downloads/big.iso' },
    { t: 'dl_cancel', v: '/home/u/Downloads/big.iso' }, { t: 'dl', a: 'retry', v: '/p/1' }, { t: 'dl', a: 'remove', v: '/p/1' },
    { t: 'menu', v: 'downloads' }]);
  const nb = await panel(q({ k: 'downloads' }), { state: { lang: 'nb' } });
  await nb.waitForSelector('#dll .dr');
  assert.deepEqual(await texts(nb, '#dll .st'), ['Ferdig · 1,2 MBVis i mappe×', '500 MB av 2,0 GBPauseAvbryt', 'Mislyktes',
    'AvbruttPrøv igjen×', 'Laster ned… 812 KBPauseAvbryt']);
  await nb.closeAll();  // it polls too, and the count below is the first page's

  const before = env.server.hits.filter((h) => h.startsWith('/data/library')).length;
  env.server.data['/data/library'] = F.library(now, { downloads: [] });
  await p.clock.runFor(800);
  await p.waitForSelector('#dll .empty');
  assert.equal(await p.textContent('#dll .empty'), 'Nothing downloaded yet.');
  env.server.data['/data/library'] = null;  // a failing fetch keeps the list
  await p.clock.runFor(800);
  await p.waitForTimeout(100);
  assert.equal(await p.textContent('#dll .empty'), 'Nothing downloaded yet.');
  assert.equal(env.server.hits.filter((h) => h.startsWith('/data/library')).length - before, 2);
});

test('downloads: a refused download says why, in both languages, with nothing to show or cancel; the user may try it', async () => {
  const now = 1700000000;
  env.server.data['/data/library'] = F.library(now, { downloads: [
    { name: 'third.bin', url: 'https://e.example/3', path: '/p/third.bin', t: now, state: 'blocked' }] });
  for (const [lang, text, retry] of [['en', 'Blocked: the site tried to start several downloads', 'Retry'],
    ['nb', 'Blokkert: nettstedet prøvde å starte flere nedlastinger', 'Prøv igjen']]) {
    const p = await panel(q({ k: 'downloads' }), { state: { lang } });
    await p.waitForSelector('#dll .dr');
    assert.deepEqual(await texts(p, '#dll .st.bad > span'), [text]);
    assert.deepEqual(await texts(p, '#dll button'), [retry, '×']);
    await p.closeAll();
  }
});

test('suggestions: rows, marks, setList and setSel, a press goes', async () => {
  const d = JSON.stringify([{ search: 'ex <b>am', url: '' }, { url: 'https://www.example.com/', title: 'Example', bm: true }, { url: 'https://t.example/', title: '', bm: false }, { url: 'x', title: '', bm: false }]);
  const p = await panel(q({ k: 'suggest', d }));
  const rows = () => p.$$eval('#sug .sg', (r) => r.map((x) => (x.classList.contains('hi') ? '>' : '') + x.textContent));
  // Every row names its whole address; one without a title shows it twice, never a bare host.
  assert.deepEqual(await rows(), ['Search for “ex <b>am”', 'EExamplehttps://www.example.com/★', 'Thttps://t.example/https://t.example/', '?xx']);
  await p.evaluate(() => setSel(2));
  assert.deepEqual((await rows()).map((r) => r[0] === '>'), [false, false, true, false]);
  await p.evaluate(() => setSel(-1));
  assert.deepEqual((await rows()).filter((r) => r[0] === '>'), []);
  await p.click('#sug .sg >> nth=0');
  await p.click('#sug .sg >> nth=1');
  assert.deepEqual(await p.msgs(), [{ t: 'go', v: 'ex <b>am' }, { t: 'go', v: 'https://www.example.com/' }]);
  await p.evaluate(() => { setSel(1); setList([{ search: 'new', url: '' }]); });
  assert.deepEqual(await rows(), ['Search for “new”']);
});

test('suggestions: a Go row comes preselected, a keyword names its engine, each sends its text', async () => {
  const d = JSON.stringify([{ go: 'https://example.com', v: 'example.com', url: '' }, { url: 'https://example.com/a', title: 'A', bm: false }]);
  const p = await panel(q({ k: 'suggest', s: '0', d }));
  const rows = () => p.$$eval('#sug .sg', (r) => r.map((x) => (x.classList.contains('hi') ? '>' : '') + x.textContent));
  assert.deepEqual(await rows(), ['>Go to https://example.com', 'EAhttps://example.com/a']);
  await p.evaluate(() => setList([{ search: 'cats', engine: 'Wiki', v: 'w cats', url: '' }], -1));
  assert.deepEqual(await rows(), ['Search Wiki for “cats”']);
  await p.click('#sug .sg >> nth=0');
  await p.evaluate(() => setList([{ go: 'https://shop.test', v: 'shop.test', url: '' }], 0));
  assert.deepEqual(await rows(), ['>Go to https://shop.test']);
  await p.click('#sug .sg >> nth=0');
  assert.deepEqual(await p.msgs(), [{ t: 'go', v: 'w cats' }, { t: 'go', v: 'shop.test' }]);
  const nb = await panel(q({ k: 'suggest', s: '0', d }), { state: { lang: 'nb' } });
  assert.equal(await nb.textContent('#sug .sg'), 'Gå til https://example.com');
});

test('find: debounced typing, Enter, Shift+Enter, arrows and close', async () => {
  const p = await panel(q({ k: 'find' }), { clock: true, state: { lang: 'nb' } });
  assert.deepEqual(await p.$eval('#fq', (f) => [document.activeElement === f, f.placeholder]), [true, 'Finn på siden']);
  assert.deepEqual(await p.evaluate(() => [document.getElementById('fdn').title, document.getElementById('fup').title]), ['Enter', 'Shift+Enter']);
  await p.keyboard.type('cat');
  await p.clock.runFor(119);
  assert.deepEqual(await p.msgs(), []);
  await p.clock.runFor(1);
  await p.keyboard.press('Enter');
  await p.keyboard.press('Shift+Enter');
  await p.click('#fdn');
  await p.click('#fup');
  await p.click('#fx');
  assert.deepEqual(await p.msgs(), [
    { t: 'find', v: 'cat', back: false }, { t: 'find', v: 'cat', back: false }, { t: 'find', v: 'cat', back: true },
    { t: 'find', v: 'cat', back: false }, { t: 'find', v: 'cat', back: true }, { t: 'closepop' },
  ]);
});

test('permission prompt: names the site and the permission, answers only after a moment, in both languages', async () => {
  const p = await panel(q({ k: 'perm', n: '4', site: 'shop.example', p: 'notifications' }));
  assert.equal(await p.textContent('.pm-h'), 'shop.example wants to');
  assert.equal(await p.textContent('.pm-h b'), 'shop.example');
  assert.equal(await p.textContent('.pm-w'), 'Show notifications');
  assert.deepEqual(await texts(p, '#perm button'), ['Block', 'Allow']);
  assert.equal(await p.evaluate(() => document.activeElement === document.body), true, 'no button waits for a key');
  // A click lured onto the spot where the prompt comes up is not an answer.
  await p.evaluate(() => { promptShown = Date.now(); document.getElementById('pmallow').click(); });
  assert.deepEqual(await p.msgs(), []);
  await p.evaluate(() => { promptShown = Date.now() - 600; });
  await p.click('#pmallow');
  await p.click('#pmblock');
  assert.deepEqual(await p.msgs(), [{ t: 'perm', n: 4, v: 'allow' }, { t: 'perm', n: 4, v: 'block' }]);
  await p.closeAll();

  const cases = [
    [{ p: 'pointer' }, {}, 'Lock and hide your mouse pointer'],
    [{ p: 'screen' }, {}, 'See what is on your screen'],
    [{ p: 'nonsense' }, {}, 'Use a feature of this computer'],
    [{ p: 'notifications' }, { lang: 'nb' }, 'Vise varsler'],
    [{ p: 'screen' }, { lang: 'nb' }, 'Se det som er på skjermen'],
  ];
  for (const [extra, state, want] of cases) {
    const page = await panel(q(Object.assign({ k: 'perm', n: '1', site: '<i>x</i>.example' }, extra)), { state });
    assert.equal(await page.textContent('.pm-w'), want, JSON.stringify(extra));
    assert.equal(await page.textContent('.pm-h b'), '<i>x</i>.example', 'the name stays text');
    if (state.lang === 'nb') {
      assert.equal(await page.textContent('.pm-h'), '<i>x</i>.example vil');
      assert.deepEqual(await texts(page, '#perm button'), ['Blokker', 'Tillat']);
    }
    await page.closeAll();
  }
});

test('password prompt: save or update, the user name put in by the program, answers only after a moment', async () => {
  const p = await panel(q({ k: 'pwsave', n: '7', site: 'shop.example' }));
  assert.equal(await p.textContent('.pm-h'), 'Save password for shop.example?');
  assert.equal(await p.textContent('#pwuser'), 'No user name');
  await p.evaluate(() => pwUser('<b>ann</b>'));
  assert.equal(await p.textContent('#pwuser'), '<b>ann</b>', 'the name stays text');
  assert.deepEqual(await texts(p, '#pwsave button'), ['Never for this site', 'Not now', 'Save']);
  assert.equal(await p.evaluate(() => document.activeElement === document.body), true, 'no button waits for a key');
  await p.evaluate(() => { promptShown = Date.now(); document.getElementById('pwyes').click(); });
  assert.deepEqual(await p.msgs(), []);
  await p.evaluate(() => { promptShown = Date.now() - 600; });
  for (const id of ['#pwyes', '#pwlater', '#pwnever']) await p.click(id);
  assert.deepEqual(await p.msgs(), [{ t: 'pwsave', n: 7, v: 'save' }, { t: 'pwsave', n: 7, v: 'later' },
    { t: 'pwsave', n: 7, v: 'never' }]);
  await p.closeAll();

  const nb = await panel(q({ k: 'pwsave', n: '1', site: 'shop.example', up: '1' }), { state: { lang: 'nb' } });
  assert.equal(await nb.textContent('.pm-h'), 'Oppdatere passordet for shop.example?');
  assert.deepEqual(await texts(nb, '#pwsave button'), ['Aldri for dette nettstedet', 'Ikke nå', 'Oppdater']);
  await nb.closeAll();
});

test('Escape closes any popup; an unknown kind shows the menu', async () => {
  for (const k of ['menu', 'tabmenu', 'shields', 'downloads', 'perm', 'pwsave']) {
    const p = await panel(q({ k }));
    await p.keyboard.press('Escape');
    assert.deepEqual(await p.msgs(), [{ t: 'closepop' }], k);
    await p.closeAll();
  }
  const p = await panel(q({ k: 'nonsense' }));
  assert.equal(await p.$eval('#menu', (v) => v.classList.contains('on')), true);
});

test('panel language: state lang first, else the browser language', async () => {
  const cases = [['en-US', 'nb', 'Ny fane'], ['nb-NO', 'en', 'New tab'], ['nn-NO', 'auto', 'Ny fane'], ['da-DK', 'auto', 'New tab'], ['nb-NO', 'xx', 'Ny fane']];
  for (const [locale, lang, want] of cases) {
    const p = await panel(q({ k: 'menu' }), { locale, state: { lang } });
    assert.equal(await p.textContent('#menu .m span'), want, `${locale} ${lang}`);
    await p.closeAll();
  }
});

test('bookmark editor: name, folders by path, Done with Enter, Remove, in both languages', async () => {
  env.server.data['/data/library'] = {
    lang: 'en', history: [], downloads: [], icons: {},
    bookmarks: [{ url: '', title: 'Work', t: 1, folder: 0, dir: 4 }, { url: '', title: 'Docs', t: 1, folder: 4, dir: 5 },
      { url: 'https://a.example/', title: 'A', t: 2, folder: 5 }],
  };
  const p = await panel(q({ k: 'bmedit', u: 'https://a.example/', n: 'A page', f: '5', new: '1' }));
  await p.waitForFunction(() => document.querySelectorAll('#bmdir option').length === 3);
  assert.equal(await p.textContent('#bmedit .bmh'), 'Bookmark added');
  assert.deepEqual(await p.$$eval('#bmdir option', (o) => o.map((x) => [x.value, x.textContent])),
    [['0', 'Bookmarks bar'], ['5', 'Work › Docs'], ['4', 'Work']].sort((a, b) => a[1].localeCompare(b[1])));
  assert.equal(await p.inputValue('#bmdir'), '5');
  await p.waitForFunction(() => document.activeElement && document.activeElement.id === 'bmname');
  await p.keyboard.type('Renamed');
  await p.selectOption('#bmdir', '4');
  await p.focus('#bmname');
  await p.keyboard.press('Enter');
  await p.click('#bmrm');
  assert.deepEqual(await p.msgs(), [
    { t: 'bm_edit', u: 'https://a.example/', name: 'Renamed', folder: 4 }, { t: 'closepop' },
    { t: 'bm_edit', u: 'https://a.example/', remove: true }, { t: 'closepop' },
  ]);
  const nb = await panel(q({ k: 'bmedit', u: 'https://a.example/', n: 'A', f: '0', new: '0' }), { state: { lang: 'nb' } });
  assert.deepEqual(await texts(nb, '#bmedit .bmh, #bmrm, #bmdone'), ['Endre bokmerke', 'Fjern', 'Ferdig']);
});

test('page context menu: rows by what lies under the pointer, messages name only the row', async () => {
  const cases = [
    // [query, rows (data-v) in order, disabled rows]
    [{ l: '1' }, ['newtab', 'private', 'bmlink', 'copylink', 'savelink'], []],
    [{ l: '1', p: '1' }, ['newtab', 'copylink', 'savelink'], []],
    [{ i: '1' }, ['openimg', 'saveimg', 'copyimg', 'copyimgurl'], []],
    [{ l: '1', i: '1', s: 'owl' }, ['newtab', 'private', 'bmlink', 'copylink', 'savelink', 'openimg', 'saveimg', 'copyimg', 'copyimgurl', 'copy', 'search'], []],
    [{ e: '1' }, ['undo', 'redo', 'cut', 'copy', 'paste', 'selall'], []],
    [{ b: '1' }, ['back', 'fwd', 'reload', 'savepage', 'print', 'source'], ['fwd']],
    [{ o: '1' }, ['back', 'fwd', 'reload', 'print'], ['back', 'fwd']],
  ];
  for (const [query, rows, disabled] of cases) {
    const p = await panel(q(Object.assign({ k: 'ctx' }, query)));
    const label = JSON.stringify(query);
    assert.deepEqual(await p.$$eval('#ctx .m', (es) => es.map((e) => e.dataset.v)), rows, label);
    assert.deepEqual(await p.$$eval('#ctx .m:disabled', (es) => es.map((e) => e.dataset.v)), disabled, label);
  }
  const p = await panel(q({ k: 'ctx', s: 'tiny owls', more: '1', en: 'Startpage' }), { state: { lang: 'nb' } });
  assert.deepEqual(await texts(p, '#ctx .m span'), ['Kopier', 'Søk i Startpage etter «tiny owls…»']);
  await p.click('#ctx .m[data-v=search]');
  assert.deepEqual(await p.msgs(), [{ t: 'ctx', v: 'search' }]);
});

test('menus move with the arrow keys and Enter chooses', async () => {
  const p = await panel(q({ k: 'ctx', b: '1', f: '1' }));
  for (const k of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowUp', 'End', 'Home', 'ArrowUp']) await p.keyboard.press(k);
  assert.equal(await p.evaluate(() => document.activeElement.dataset.v), 'source', 'Up from the first row wraps to the last');
  await p.keyboard.press('ArrowDown');
  await p.keyboard.press('Enter');
  assert.deepEqual(await p.msgs(), [{ t: 'ctx', v: 'back' }]);
});

test('blocked popups: each can be opened, the site allowed, never from a private tab', async () => {
  const urls = ['https://a.example/1', 'https://a.example/2'];
  const p = await panel(q({ k: 'popups', d: JSON.stringify(urls), p: '0' }));
  assert.deepEqual(await texts(p, '.pb-u'), urls);
  await p.click('.pb-r:nth-of-type(4) .pb');
  await p.click('#pballow');
  assert.deepEqual(await p.msgs(), [{ t: 'popups', v: 'open', i: 1 }, { t: 'popups', v: 'allow' }]);
  const priv = await panel(q({ k: 'popups', d: JSON.stringify(urls), p: '1' }));
  assert.equal(await priv.$('#pballow'), null);
});
