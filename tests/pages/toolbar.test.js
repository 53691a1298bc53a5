'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup } = require('./harness');
const F = require('./fixtures');
const KEYS = require('./keytable');

let env;
before(async () => { env = await setup(); });
after(async () => { await env.close(); });

async function toolbar(opts = {}) {
  const p = await env.page(Object.assign({ height: 119 }, opts));
  await p.goto(env.server.base + '/__toolbar');
  return p;
}
const setState = (p, s) => p.evaluate((x) => setState(x), s);
const tab = (o) => Object.assign({ id: 1, title: 'T', url: 'https://a.example/', icon: '', on: false, priv: false, pin: false, grp: 0, mute: false, audio: false, load: false, st: 'awake' }, o);
// The strip as a compact outline: containers and their tabs' titles.
const outline = (p) => p.evaluate(() => Array.from(document.querySelectorAll('#tabs > .grp, #tabs > .tab')).map((e) =>
  e.classList.contains('grp')
    ? { grp: e.className, chip: e.querySelector('.gchip').textContent, tabs: Array.from(e.querySelectorAll('.tab .tt')).map((t) => t.textContent) }
    : e.querySelector('.tt').textContent));

test('groups: one container per run of a known group, folded groups hide their tabs', async () => {
  const p = await toolbar();
  await setState(p, F.snapshot({
    tabs: [tab({ id: 1, title: 'a', grp: 1 }), tab({ id: 2, title: 'b', grp: 2 }), tab({ id: 3, title: 'c', grp: 0 }),
      tab({ id: 4, title: 'd', grp: 2 }), tab({ id: 5, title: 'e', grp: 3 }), tab({ id: 6, title: 'f', grp: 5 })],
    groups: [{ n: 1, name: 'One', col: false }, { n: 2, name: '', col: false }, { n: 3, name: 'Shut', col: true }],
  }));
  assert.deepEqual(await outline(p), [
    { grp: 'grp g1', chip: 'One', tabs: ['a'] },
    { grp: 'grp g2', chip: '', tabs: ['b'] },
    'c',
    { grp: 'grp g2', chip: '', tabs: ['d'] },
    { grp: 'grp g3 col', chip: 'Shut', tabs: [] },
    'f',  // group 5 is not in groups: drawn outside any container
  ]);
  const tips = await p.$$eval('.gchip', (c) => c.map((x) => x.title));
  assert.equal(tips[0], 'One - click to fold, right-click to edit');
  assert.equal(tips[1], 'Group - click to fold, right-click to edit');
  assert.equal(await p.$eval('.grp.g2 .gchip', (c) => c.classList.contains('dot')), true);

  const side = await toolbar({ side: true, width: 232, height: 500 });
  await setState(side, F.snapshot({ vert: true, tabs: [tab({ id: 1, grp: 3 }), tab({ id: 2, grp: 1 })], groups: [{ n: 3, name: 'Shut', col: true }, { n: 1, name: 'Open', col: false }] }));
  assert.deepEqual(await side.$$eval('.gchip', (c) => c.map((x) => x.textContent)), ['▸ Shut', '▾ Open']);
  assert.equal(await side.$eval('body', (b) => b.classList.contains('side')), true);
  assert.deepEqual(await side.msgs(), [{ t: 'sideready' }]);
  assert.deepEqual(p.errors, []);
});

// Boxes of the strip's visible items, left to right.
const stripBoxes = (p) => p.evaluate(() => Array.from(document.querySelectorAll('#tabs .tab, #tabs .gchip, #add')).map((e) => {
  const r = e.getBoundingClientRect();
  return { what: e.id || e.className, l: r.left, r: r.right, on: e.classList.contains('on') };
}));

test('a narrow window: strip items never overlap, icons stay inside their tabs, "+" keeps clear of the caption', async () => {
  const p = await toolbar({ width: 520 });
  for (const lang of ['en', 'nb']) {
    await setState(p, F.snapshot({ lang, tabs: F.snapshot().tabs.map((t) => Object.assign({}, t, { icon: '' })) }));
    const boxes = await stripBoxes(p);
    for (let i = 1; i < boxes.length; i++) {
      assert.ok(boxes[i].l >= boxes[i - 1].r - 0.5, `${lang}: ${boxes[i - 1].what} overlaps ${boxes[i].what}`);
    }
    const icons = await p.$$eval('#tabs .tab', (ts) => ts.map((t) => {
      const a = t.getBoundingClientRect(), b = t.querySelector('.ico').getBoundingClientRect();
      return b.left >= a.left && b.right <= a.right + 0.5;
    }));
    assert.deepEqual(icons, icons.map(() => true), lang);
    const add = boxes.find((b) => b.what === 'add');
    const caption = await p.$eval('#caption', (c) => c.getBoundingClientRect().left);
    assert.ok(caption - add.r >= 16, `${lang}: "+" ends ${caption - add.r} px before the caption`);
  }
});

test('tabs shrink alike, inside a group or not', async () => {
  const p = await toolbar({ width: 900 });
  const tabs = [];
  for (let i = 1; i <= 9; i++) tabs.push(tab({ id: i, title: 'Tab ' + i, grp: i >= 3 && i <= 5 ? 2 : i === 8 ? 4 : 0, on: i === 9 }));
  await setState(p, F.snapshot({ tabs, groups: [{ n: 2, name: 'Work', col: false }, { n: 4, name: 'Long group name', col: false }] }));
  const widths = (await stripBoxes(p)).filter((b) => b.what.startsWith('tab') && !b.on).map((b) => Math.round(b.r - b.l));
  assert.equal(widths.length, 8);
  assert.ok(Math.max(...widths) - Math.min(...widths) <= 1, `widths ${widths}`);
  assert.ok(widths[0] < 220, 'the strip is full enough to shrink');
});

test('tab rendering: classes, titles, tooltips, icons and mute button', async () => {
  const p = await toolbar({ locale: 'en-US' });
  await setState(p, F.snapshot({
    tabs: [
      tab({ id: 1, title: 'Sett', url: 'http://tovra.localhost/settings#about', on: true }),
      tab({ id: 2, title: '', url: 'https://www.host.example/x', st: 'asleep' }),
      tab({ id: 3, title: '', url: 'not a url', st: 'off', pin: true }),
      tab({ id: 4, title: 'Loading', load: true, priv: true }),
      tab({ id: 5, title: 'Private', priv: true, mute: true }),
      tab({ id: 6, title: 'Broken icon', url: 'https://zeta.example/', icon: 'http://127.0.0.1:9/none.png', audio: true }),
      tab({ id: 7, title: 'Lib', url: 'http://tovra.localhost/library#history' }),
      tab({ id: 8, title: 'New', url: 'http://tovra.localhost/newtab' }),
      tab({ id: 9, title: 'Not secure', url: 'http://tovra.localhost/secure?u=http%3A%2F%2Fa.example%2F' }),
    ],
  }));
  const tabs = await p.$$eval('#tabs .tab', (ts) => ts.map((t) => ({
    cls: t.className, title: t.querySelector('.tt').textContent, tip: t.title,
    icon: t.querySelector('.ico .spin') ? 'spin' : t.querySelector('.ico svg') ? 'mask' : t.querySelector('.ico img') ? 'img' : t.querySelector('.ico').textContent,
    mute: t.querySelector('.mu') ? t.querySelector('.mu').title : null,
  })));
  assert.deepEqual(tabs.map((t) => t.cls), ['tab on', 'tab zz', 'tab pin off', 'tab', 'tab', 'tab', 'tab', 'tab', 'tab']);
  assert.deepEqual(tabs.map((t) => t.title), ['Settings', 'www.host.example', 'New tab', 'Loading', 'Private', 'Broken icon', 'Library', 'New tab', 'Not secure']);
  assert.deepEqual(tabs.map((t) => t.icon), ['T', 'H', '?', 'spin', 'mask', 'Z', 'T', 'T', 'T']);
  assert.equal(tabs[1].tip, 'www.host.example\nAsleep: uses no CPU');
  assert.equal(tabs[2].tip, 'New tab\nUnloaded to save memory: loads again when you click it');
  assert.equal(tabs[4].tip, 'Private\nPrivate tab');
  assert.deepEqual(tabs.map((t) => t.mute), [null, null, null, null, 'Unmute tab', 'Mute tab', null, null, null]);
  assert.equal(await p.$eval('.tab .x', (x) => x.title), 'Close tab (Ctrl+W)');
});

test('a tab fades in only the first time its id is seen after the first render', async () => {
  const p = await toolbar();
  const fresh = () => p.$$eval('#tabs .tab', (ts) => ts.filter((t) => t.classList.contains('new')).map((t) => t.querySelector('.tt').textContent));
  await setState(p, { tabs: [tab({ id: 1, title: 'one' }), tab({ id: 2, title: 'two' })], url: '' });
  assert.deepEqual(await fresh(), []);
  await setState(p, { tabs: [tab({ id: 1, title: 'one' }), tab({ id: 2, title: 'two' }), tab({ id: 3, title: 'three' })], url: '' });
  assert.deepEqual(await fresh(), ['three']);
  await setState(p, { tabs: [tab({ id: 1, title: 'one' }), tab({ id: 3, title: 'three' })], url: '' });
  assert.deepEqual(await fresh(), []);
});

test('address field, lock and star follow the address-bar rules', async () => {
  const p = await toolbar();
  const look = () => p.evaluate(() => ({
    value: document.getElementById('addr').value,
    overlay: document.getElementById('disp').textContent,
    lock: document.getElementById('lock').classList.contains('show'),
    warn: document.getElementById('lock').classList.contains('warn'),
    star: document.getElementById('star').classList.contains('show'),
    tip: document.getElementById('field').title,
  }));
  const cases = [
    ['https://www.example.com/', { value: 'https://www.example.com/', overlay: 'example.com', lock: true, warn: false, star: true, tip: '' }],
    ['https://www.example.com/a/b?c#d', { value: 'https://www.example.com/a/b?c#d', overlay: 'example.com/a/b?c#d', lock: true, warn: false, star: true, tip: '' }],
    ['http://plain.example/x', { value: 'http://plain.example/x', overlay: 'http://plain.example/x', lock: true, warn: true, star: true, tip: 'Not secure' }],
    ['http://tovra.localhost/settings#shields', { value: 'tovra://settings#shields', overlay: '', lock: false, warn: false, star: false, tip: '' }],
    ['http://tovra.localhost/newtab', { value: '', overlay: '', lock: false, warn: false, star: false, tip: '' }],
    ['http://tovra.localhost/secure?u=http%3A%2F%2Fold.example%2Fa+b', { value: 'http://old.example/a b', overlay: 'http://old.example/a b', lock: true, warn: true, star: false, tip: 'Not secure' }],
    ['http://tovra.localhost/secure?u=%E0%A4%A', { value: 'tovra://secure?u=%E0%A4%A', overlay: '', lock: false, warn: true, star: false, tip: 'Not secure' }],
    // No site answered: no padlock, nothing to bookmark.
    ['about:blank', { value: '', overlay: '', lock: false, warn: false, star: false, tip: '' }],
    ['data:text/html,hi', { value: 'data:text/html,hi', overlay: '', lock: false, warn: false, star: false, tip: '' }],
    ['https://gone.example/', { value: 'https://gone.example/', overlay: 'gone.example', lock: false, warn: false, star: false, tip: '' }, true],
    ['http://gone.example/', { value: 'http://gone.example/', overlay: 'http://gone.example', lock: false, warn: true, star: false, tip: 'Not secure' }, true],
    ['file:///home/u/a.html', { value: 'file:///home/u/a.html', overlay: '', lock: false, warn: false, star: true, tip: '' }],
    ['', { value: '', overlay: '', lock: false, warn: false, star: false, tip: '' }],
  ];
  for (const [url, want, err] of cases) {
    await setState(p, F.snapshot({ url, err: !!err }));
    assert.deepEqual(await look(), want, url);
  }
});

test('typing is kept for the same address and replaced by a navigation', async () => {
  const p = await toolbar();
  await setState(p, F.snapshot({ url: 'https://a.example/' }));
  // A busy machine: the page's timers run well after the first keys.
  await p.evaluate(() => {
    const later = window.setTimeout;
    window.setTimeout = (f, ms) => later(f, (ms || 0) + 300);
  });
  await p.click('#addr');
  await p.keyboard.type('hello');
  await setState(p, F.snapshot({ url: 'https://a.example/', loading: true }));
  assert.equal(await p.inputValue('#addr'), 'hello');
  assert.equal(await p.$eval('#addr', (a) => a.classList.contains('pretty')), false);
  await setState(p, F.snapshot({ url: 'https://b.example/' }));
  assert.equal(await p.inputValue('#addr'), 'https://b.example/');
});

test('the star pulses when the current page gets bookmarked, not on arrival', async () => {
  const p = await toolbar();
  const pulse = () => p.$eval('#star', (s) => [s.classList.contains('on'), s.classList.contains('pulse')]);
  await setState(p, F.snapshot({ url: 'https://a.example/', bm: false }));
  await setState(p, F.snapshot({ url: 'https://a.example/', bm: true }));
  assert.deepEqual(await pulse(), [true, true]);
  const p2 = await toolbar();
  await setState(p2, F.snapshot({ url: 'https://a.example/', bm: false }));
  await setState(p2, F.snapshot({ url: 'https://b.example/', bm: true }));
  assert.deepEqual(await p2.$eval('#star', (s) => [s.classList.contains('on'), s.classList.contains('pulse')]), [true, false]);
});

test('shields button, load bar, update pill, caption and private state', async () => {
  const p = await toolbar();
  const cases = [
    [{ blocked: 0, shield_off: false }, ['0', '']],
    [{ blocked: 7, shield_off: false }, ['7', 'on']],
    [{ blocked: 7, shield_off: true }, ['7', 'off']],
  ];
  for (const [s, want] of cases) {
    await setState(p, F.snapshot(s));
    assert.deepEqual(await p.evaluate(() => [document.getElementById('n').textContent, document.getElementById('sh').className]), want);
  }
  await setState(p, F.snapshot({ loading: true, upd: '0.8.0', max: true, priv: true, vert: true }));
  assert.deepEqual(await p.evaluate(() => ({
    load: document.getElementById('load').className, body: document.body.className,
    upd: document.getElementById('upd').title, updt: document.getElementById('updt').textContent,
    max: document.getElementById('bmax').title, priv: getComputedStyle(document.getElementById('priv')).display,
  })), { load: 'go', body: 'upd vert priv', upd: 'Tovra 0.8.0', updt: 'Update ready', max: 'Restore', priv: 'flex' });
  await setState(p, F.snapshot({}));
  assert.deepEqual(await p.evaluate(() => [document.body.className, document.getElementById('bmax').title, document.getElementById('load').className]), ['', 'Maximize', '']);
});

test('a save error shows as a small warning with its reason, in one row with the rest, until it clears', async () => {
  // The navigation row's boxes: the warning must fit beside them, never push them out of line.
  const row = (p) => p.evaluate(async () => {
    await Promise.all(document.getAnimations().map((a) => a.finished));  // the update pill slides in
    const bar = document.getElementById('bar').getBoundingClientRect();
    const boxes = Array.from(document.querySelectorAll('#bar > *')).filter((e) => getComputedStyle(e).display !== 'none' && e.id !== 'load')
      .map((e) => { const r = e.getBoundingClientRect(); return { id: e.id || e.className, left: r.left, right: r.right, top: r.top - bar.top, bottom: r.bottom - bar.top }; });
    const serr = document.getElementById('serr');
    return { h: bar.height, boxes, shown: getComputedStyle(serr).display !== 'none', text: document.getElementById('serrt').textContent,
      textShown: getComputedStyle(document.getElementById('serrt')).display !== 'none', title: serr.title };
  });
  const check = (r, what) => {
    assert.equal(r.h, 47, what);
    for (let i = 0; i < r.boxes.length; i++) {
      const b = r.boxes[i];
      assert.ok(b.top >= 0 && b.bottom <= 47, `${what}: ${b.id} inside the row`);
      if (i) assert.ok(b.left >= r.boxes[i - 1].right - 0.5, `${what}: ${b.id} after ${r.boxes[i - 1].id}`);
    }
  };
  const reason = 'No space left on device (/home/user/.local/share/tovra/history.bin)';
  for (const [width, lang, text, textShown] of [[1280, 'en', 'Tovra cannot save your data: ' + reason, true],
    [1280, 'nb', 'Tovra kan ikke lagre dataene dine: ' + reason, true], [640, 'en', 'Tovra cannot save your data: ' + reason, false]]) {
    const p = await toolbar({ width });
    await setState(p, F.snapshot({ lang, upd: '0.8.0', priv: true }));
    const before = await row(p);
    assert.equal(before.shown, false);
    await setState(p, F.snapshot({ lang, upd: '0.8.0', priv: true, save_error: reason }));
    const r = await row(p);
    assert.deepEqual([r.shown, r.text, r.textShown, r.title], [true, text, textShown, text], `${width} ${lang}`);
    check(r, `${width} ${lang}`);
    // Small: at most a third of a wide window, only the icon in a narrow one; the address field keeps the rest.
    const [serr, field] = ['serr', 'field'].map((id) => r.boxes.find((x) => x.id === id));
    assert.ok(serr.right - serr.left <= (textShown ? Math.min(420, width * 0.32) : 30), `${width}: warning ${serr.right - serr.left} px`);
    const fieldBefore = before.boxes.find((x) => x.id === 'field');
    assert.ok(field.right - field.left >= fieldBefore.right - fieldBefore.left - (serr.right - serr.left) - 8, `${width}: field ${field.right - field.left} px`);
    await setState(p, F.snapshot({ lang, upd: '0.8.0', priv: true, save_error: '' }));
    assert.deepEqual(await row(p), before, 'gone again, the row as it was');
    assert.deepEqual(p.errors, []);
    await p.closeAll();
  }
});

test('bookmarks bar: hint when empty, entries as text, left and middle presses', async () => {
  const p = await toolbar();
  await setState(p, F.snapshot({ bar: true, bms: [] }));
  assert.equal(await p.$eval('#bmbar em', (e) => e.textContent), 'Press Ctrl+D on a page to bookmark it, and it shows up here.');
  await setState(p, F.snapshot({ bar: true, bms: [{ url: 'https://www.github.com/', title: '<b>Git</b>' }, { url: 'bad url', title: '' }] }));
  const bms = await p.$$eval('#bmbar .bm', (b) => b.map((x) => [x.querySelector('.lt').textContent, x.textContent, x.title, x.querySelector('b') === null]));
  assert.deepEqual(bms, [['G', 'G<b>Git</b>', '<b>Git</b>\nhttps://www.github.com/', true], ['?', '?', '\nbad url', true]]);
  await p.clearMsgs();
  await p.click('#bmbar .bm >> nth=0');
  await p.click('#bmbar .bm >> nth=0', { button: 'middle' });
  const msgs = (await p.msgs()).filter((m) => m.t !== 'closepop');
  assert.deepEqual(msgs, [{ t: 'nav', v: 'https://www.github.com/' }, { t: 'open', v: 'https://www.github.com/' }]);
  await setState(p, F.snapshot({ bar: false, bms: [{ url: 'https://x.example/', title: 'x' }] }));
  assert.equal(await p.$$eval('#bmbar > *', (x) => x.length), 0);
});

test('bookmarks bar: a site with a known icon shows it; private tabs and broken icons leave the letter', async () => {
  const p = await toolbar();
  const base = env.server.base;
  await setState(p, F.snapshot({
    bar: true,
    tabs: [tab({ id: 1, url: 'https://github.com/x', icon: base + '/__icon.png' }), tab({ id: 2, url: 'https://secret.example/', icon: base + '/__icon.png', priv: true }),
      tab({ id: 3, url: 'https://broken.example/', icon: base + '/__nope.png' })],
    bms: [{ url: 'https://www.github.com/', title: 'Git' }, { url: 'https://secret.example/a', title: 'S' }, { url: 'https://broken.example/', title: 'B' },
      { url: 'https://closed.example/', title: 'C', icon: base + '/__icon.png' }, { url: 'https://never.example/', title: 'N' }],
  }));
  await p.waitForFunction(() => !document.querySelector('#bmbar img[src$="__nope.png"]'));
  await p.waitForFunction(() => Array.from(document.querySelectorAll('#bmbar img')).every((i) => i.complete));
  const marks = await p.$$eval('#bmbar .bm', (b) => b.map((x) => (x.querySelector('img') && x.querySelector('img').naturalWidth === 1 ? 'icon' : x.querySelector('.lt').textContent)));
  assert.deepEqual(marks, ['icon', 'S', 'B', 'icon', 'N']);
});

test('strip messages: select, close with animation, middle click, mute, menus, drag and drop', async () => {
  const p = await toolbar({ clock: true });
  await setState(p, F.snapshot({
    tabs: [tab({ id: 10, title: 'ten', on: true }), tab({ id: 11, title: 'eleven', audio: true, grp: 4 }), tab({ id: 12, title: 'twelve' })],
    groups: [{ n: 4, name: 'G', col: false }],
  }));
  const only = async () => (await p.msgs()).filter((m) => m.t !== 'closepop');
  const nth = (i) => `#tabs .tab >> nth=${i}`;
  await p.clearMsgs();
  await p.click(nth(0));  // already active: nothing
  await p.click(nth(2));
  assert.deepEqual(await only(), [{ t: 'sel', id: 12 }]);

  await p.clearMsgs();
  await p.click(nth(1) + ' >> .mu');
  assert.deepEqual(await only(), [{ t: 'tab', id: 11, v: 'mute' }]);

  await p.clearMsgs();
  await p.hover(nth(2));
  await p.click(nth(2) + ' >> .x');
  assert.equal(await p.$eval('#tabs .tab >> nth=2', (t) => t.classList.contains('gone')), true);
  await p.clock.runFor(109);
  assert.deepEqual(await only(), []);
  await p.clock.runFor(1);
  assert.deepEqual(await only(), [{ t: 'close', id: 12 }]);

  await p.clearMsgs();
  await p.click(nth(0), { button: 'middle' });
  assert.equal(await p.$eval('#tabs .tab >> nth=0', (t) => t.classList.contains('gone')), true);
  await p.clock.runFor(110);
  assert.deepEqual(await only(), [{ t: 'close', id: 10 }]);

  await setState(p, F.snapshot({ tabs: [tab({ id: 10, on: true }), tab({ id: 11, grp: 4 }), tab({ id: 12 })], groups: [{ n: 4, name: 'G', col: false }] }));
  await p.clearMsgs();
  await p.click(nth(1), { button: 'right', position: { x: 30, y: 10 } });
  await p.click('.gchip', { button: 'right', position: { x: 5, y: 5 } });
  await p.click('.gchip');
  const m = await only();
  assert.equal(m[0].t, 'tabmenu'); assert.equal(m[0].id, 11); assert.equal(m[0].y, 0); assert.ok(m[0].x > 30);
  assert.equal(m[1].t, 'gedit'); assert.equal(m[1].n, 4); assert.equal(m[1].y, 0);
  assert.deepEqual(m[2], { t: 'gchip', n: 4 });

  await p.clearMsgs();
  // A tab's drag starts in this document; text dragged in from elsewhere does not.
  const drop = (from, to, own) => p.evaluate(([f, t, o]) => {
    const dt = new DataTransfer();
    dt.setData('text/plain', f);
    const tabs = document.querySelectorAll('#tabs .tab');
    if (o) document.body.dispatchEvent(new DragEvent('dragstart', { dataTransfer: dt, bubbles: true }));
    tabs[t].dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
    if (o) document.body.dispatchEvent(new DragEvent('dragend', { dataTransfer: dt, bubbles: true }));
  }, [from, to, own]);
  await drop('10', 2, true);
  await drop('12', 2, true);          // onto itself
  await drop('javascript:x', 1, false);  // text dragged in from elsewhere
  assert.deepEqual(await only(), [{ t: 'move', id: 10, onto: 12 }]);

  // A link from a page: the middle of a tab loads there, its edge or the
  // strip past the last tab opens a tab at that place.
  const linkAt = (fx, tabIndex) => p.evaluate(([f, i]) => {
    const tabs = document.querySelectorAll('#tabs .tab'), r = tabs[Math.min(i, tabs.length - 1)].getBoundingClientRect();
    const x = i >= tabs.length ? r.right + 20 : r.left + r.width * f, y = r.top + r.height / 2;
    const dt = new DataTransfer();
    dt.setData('text/uri-list', 'https://dropped.example/');
    const at = document.elementFromPoint(x, y);
    const over = new DragEvent('dragover', { dataTransfer: dt, bubbles: true, cancelable: true, clientX: x, clientY: y });
    at.dispatchEvent(over);
    const mark = document.getElementById('dropmark');
    const shown = [mark.classList.contains('show'), mark.classList.contains('box')];
    at.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true, clientX: x, clientY: y }));
    return [over.defaultPrevented, ...shown];
  }, [fx, tabIndex]);
  await p.clearMsgs();
  assert.deepEqual(await linkAt(0.5, 1), [true, true, true], 'the tab to load in is marked');
  assert.deepEqual(await linkAt(0.1, 1), [true, true, false], 'the place between tabs is marked');
  assert.deepEqual(await linkAt(0.9, 1), [true, true, false]);
  await linkAt(0.5, 9);
  assert.deepEqual((await p.msgs()).filter((x) => x.t === 'drop'), [
    { t: 'drop', v: 'https://dropped.example/', tab: 11 },
    { t: 'drop', v: 'https://dropped.example/', at: 1 },
    { t: 'drop', v: 'https://dropped.example/', at: 2 },
    { t: 'drop', v: 'https://dropped.example/', at: 3 },
  ]);

  const side = await toolbar({ side: true, width: 232, height: 500 });
  await setState(side, F.snapshot({ vert: true, tabs: [tab({ id: 1 }), tab({ id: 2 })] }));
  await side.click('#tabs .tab >> nth=1', { button: 'right', position: { x: 20, y: 12 } });
  const sm = (await side.msgs()).find((x) => x.t === 'tabmenu');
  assert.equal(sm.id, 2);
  assert.ok(sm.y > 40, 'the side instance reports the click height');
});

test('toolbar buttons, drag area and the popup-closing press', async () => {
  const p = await toolbar();
  await setState(p, F.snapshot({ upd: '0.8.0', can_back: true, can_fwd: true }));
  const cases = [
    ['#tsb', { t: 'key', k: 'A' }], ['#add', { t: 'new' }], ['#bmin', { t: 'win', v: 'min' }],
    ['#bmax', { t: 'win', v: 'max' }], ['#bcls', { t: 'win', v: 'close' }], ['#back', { t: 'back' }],
    ['#fwd', { t: 'fwd' }], ['#rel', { t: 'reload' }], ['#star', { t: 'key', k: 'd' }],
    ['#updx', { t: 'upd_dismiss' }], ['#updt', { t: 'panel', k: 'menu' }],
  ];
  for (const [sel, want] of cases) {
    await p.clearMsgs();
    await p.click(sel);
    assert.deepEqual(await p.msgs(), [{ t: 'closepop' }, want], sel);
  }
  for (const [sel, want] of [['#menu', { t: 'panel', k: 'menu' }], ['#sh', { t: 'panel', k: 'shields' }]]) {
    await p.clearMsgs();
    await p.click(sel);
    assert.deepEqual(await p.msgs(), [want], sel + ' keeps its popup open');
  }
  // A press alone moves nothing: the window manager would take the pointer
  // and eat the second click of a double click.
  const box = await p.locator('#drag').boundingBox();
  await p.clearMsgs();
  await p.click('#drag');
  assert.deepEqual(await p.msgs(), [{ t: 'closepop' }]);
  await p.clearMsgs();
  await p.dblclick('#drag');
  assert.deepEqual((await p.msgs()).filter((m) => m.t === 'win'), [{ t: 'win', v: 'toggle' }]);
  await p.clearMsgs();
  await p.mouse.move(box.x + 10, box.y + 10);
  await p.mouse.down();
  await p.mouse.move(box.x + 30, box.y + 12);
  await p.mouse.move(box.x + 40, box.y + 14);
  await p.mouse.up();
  assert.deepEqual((await p.msgs()).filter((m) => m.t === 'win'), [{ t: 'win', v: 'drag' }], 'moving with the button down drags once');
  await p.clearMsgs();
  await p.dblclick('#tabs', { position: { x: 3, y: 3 } });
  assert.deepEqual((await p.msgs()).filter((m) => m.t === 'win'), [{ t: 'win', v: 'toggle' }]);
});

test('back and forward with nowhere to go, the zoom figure and the downloads button', async () => {
  const p = await toolbar();
  await setState(p, F.snapshot({ can_back: false, can_fwd: true, zoom: 100, dl: false }));
  assert.deepEqual(await p.$eval('#back', (b) => b.disabled), true);
  assert.deepEqual(await p.$eval('#fwd', (b) => b.disabled), false);
  assert.equal(await p.$eval('#zoomb', (b) => getComputedStyle(b).display), 'none');
  assert.equal(await p.$eval('#dlb', (b) => getComputedStyle(b).display), 'none');
  await setState(p, F.snapshot({ can_back: true, can_fwd: false, zoom: 125, dl: true }));
  assert.deepEqual(await p.$eval('#back', (b) => b.disabled), false);
  assert.deepEqual(await p.$eval('#fwd', (b) => b.disabled), true);
  assert.equal(await p.$eval('#zoomb', (b) => b.textContent), '125 %');
  await p.clearMsgs();
  await p.click('#zoomb');
  assert.deepEqual((await p.msgs()).filter((m) => m.t === 'key'), [{ t: 'key', k: 'z0' }]);
  await p.clearMsgs();
  await p.click('#dlb');
  assert.deepEqual((await p.msgs()).filter((m) => m.t === 'panel'), [{ t: 'panel', k: 'downloads' }]);
});

test('inline completion: shown selected, typing over it, Backspace drops it, Tab and the right arrow take it', async () => {
  const p = await toolbar({ clock: true });
  await setState(p, F.snapshot({ url: 'https://a.example/' }));
  await p.click('#addr');
  await p.clock.runFor(1);
  await p.keyboard.type('sh');
  const field = () => p.$eval('#addr', (a) => [a.value, a.selectionStart, a.selectionEnd]);
  await p.evaluate(() => inlineComplete('sh', 'op.test'));
  assert.deepEqual(await field(), ['shop.test', 2, 9]);
  await p.evaluate(() => inlineComplete('s', 'hop.test'));  // a late answer for older text
  assert.deepEqual(await field(), ['shop.test', 2, 9]);

  await p.clock.runFor(100);
  await p.clearMsgs();
  await p.keyboard.press('Backspace');
  await p.clock.runFor(60);
  assert.deepEqual(await field(), ['sh', 2, 2]);
  assert.deepEqual(await p.msgs(), [{ t: 'suggest', v: 'sh', ni: true }], 'no completion right after a deletion');

  await p.keyboard.type('o');
  await p.evaluate(() => inlineComplete('sho', 'p.test'));
  await p.keyboard.type('p');  // typing the completion's next letter replaces it
  assert.deepEqual(await field(), ['shop', 4, 4]);
  await p.evaluate(() => inlineComplete('shop', '.test'));
  await p.clearMsgs();
  await p.keyboard.press('Tab');
  assert.deepEqual(await field(), ['shop.test', 9, 9]);
  assert.equal(await p.evaluate(() => document.activeElement.id), 'addr', 'Tab stays in the field');
  assert.deepEqual(await p.msgs(), [{ t: 'suggest', v: 'shop.test', ni: true }]);

  await p.keyboard.press('Backspace');
  await p.keyboard.press('Backspace');
  await p.evaluate(() => inlineComplete('shop.te', 'st'));
  await p.keyboard.press('ArrowRight');
  assert.deepEqual(await field(), ['shop.test', 9, 9]);
  await p.clearMsgs();
  await p.keyboard.press('Enter');
  assert.deepEqual((await p.msgs()).filter((m) => m.t === 'nav'), [{ t: 'nav', v: 'shop.test' }]);
});

test('address field messages: debounced suggest, blur, Enter and arrows', async () => {
  const p = await toolbar({ clock: true });
  await setState(p, F.snapshot({ url: 'https://a.example/' }));
  await p.click('#addr');
  await p.clock.runFor(1);  // the whole address gets selected on the next tick
  assert.deepEqual(await p.$eval('#addr', (a) => [a.selectionStart, a.selectionEnd]), [0, 18]);
  await p.clearMsgs();
  await p.keyboard.type('abc');
  await p.clock.runFor(59);
  assert.deepEqual(await p.msgs(), []);
  await p.clock.runFor(1);
  assert.deepEqual(await p.msgs(), [{ t: 'suggest', v: 'abc' }]);
  await p.clearMsgs();
  await p.keyboard.press('ArrowDown');
  await p.keyboard.press('ArrowUp');
  assert.deepEqual(await p.msgs(), [{ t: 'sugkey', k: 'down' }, { t: 'sugkey', k: 'up' }]);
  assert.equal(await p.$eval('#addr', (a) => a.selectionStart), 3, 'the caret stays put');
  await p.clearMsgs();
  await p.keyboard.type('d');
  await p.keyboard.press('Enter');
  assert.deepEqual(await p.msgs(), [{ t: 'nav', v: 'abcd' }]);
  assert.equal(await p.evaluate(() => document.activeElement.id), '');
  await p.clock.runFor(249);
  assert.deepEqual(await p.msgs(), [{ t: 'nav', v: 'abcd' }]);
  await p.clock.runFor(1);
  assert.deepEqual(await p.msgs(), [{ t: 'nav', v: 'abcd' }, { t: 'suggest', v: '' }]);

  // Losing focus and coming back within 250 ms sends no empty suggest.
  await p.click('#addr');
  await p.clearMsgs();
  await p.evaluate(() => { const a = document.getElementById('addr'); a.blur(); a.focus(); });
  await p.clock.runFor(300);
  assert.deepEqual(await p.msgs(), []);
  assert.equal(await p.$eval('#field', (f) => f.classList.contains('focus')), true);
});

test('the page taking the keyboard ends the edit: no focus look, the address back, no late suggest', async () => {
  const p = await toolbar({ clock: true });
  await setState(p, F.snapshot({ url: 'https://a.example/path' }));
  await p.click('#addr');
  await p.keyboard.type('half typed');
  await p.clearMsgs();
  await p.evaluate(() => leaveAddr());
  assert.deepEqual(await p.$eval('#addr', (a) => [a.value, document.activeElement === a, a.classList.contains('pretty')]),
    ['https://a.example/path', false, true]);
  assert.equal(await p.$eval('#field', (f) => f.classList.contains('focus')), false);
  await p.clock.runFor(300);
  assert.deepEqual(await p.msgs(), [{ t: 'suggest', v: '' }], 'the typed text never reaches the list');
  // With the field not in use it only repaints the address.
  await p.clearMsgs();
  await p.evaluate(() => leaveAddr());
  await p.clock.runFor(300);
  assert.deepEqual(await p.msgs(), []);
  assert.equal(await p.inputValue('#addr'), 'https://a.example/path');
});

test('a link or text dropped on the address field is followed; our tabs and other schemes are not', async () => {
  const p = await toolbar();
  await setState(p, F.snapshot({ url: 'https://a.example/' }));
  const drop = (data) => p.evaluate((d) => {
    const dt = new DataTransfer();
    for (const [type, v] of Object.entries(d)) dt.setData(type, v);
    const target = document.getElementById('disp');
    const over = new DragEvent('dragover', { dataTransfer: dt, bubbles: true, cancelable: true });
    target.dispatchEvent(over);
    const e = new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true });
    target.dispatchEvent(e);
    return [over.defaultPrevented, e.defaultPrevented, document.getElementById('addr').value];
  }, data);
  // [drag data, the address followed or '' for none]
  const cases = [
    [{ 'text/uri-list': '# comment\r\nhttps://b.example/x\r\nhttps://c.example/', 'text/plain': 'B' }, 'https://b.example/x'],
    [{ 'text/plain': '  some words  ' }, 'some words'],
    [{ 'text/plain': 'localhost:8080/x' }, 'localhost:8080/x'],
    [{ 'text/plain': 'javascript:alert(1)' }, ''],
    [{ 'text/uri-list': 'file:///etc/passwd' }, ''],
    [{ 'text/plain': 'tovra://settings' }, ''],
    [{ 'text/uri-list': 'HTTP://TOVRA.LOCALHOST/settings' }, ''],
    [{ 'text/plain': 'tovra.localhost/library' }, ''],
    [{ 'text/plain': '   ' }, ''],
  ];
  for (const [data, want] of cases) {
    await p.clearMsgs();
    const [over, dropped, value] = await drop(data);
    assert.ok(over && dropped, JSON.stringify(data));
    assert.deepEqual(await p.msgs(), want ? [{ t: 'suggest', v: '' }, { t: 'drop', v: want }] : [], JSON.stringify(data));
    assert.equal(value, 'https://a.example/', 'nothing is inserted into the field');
  }
  // A tab of our own strip dragged onto the field is no address.
  await setState(p, F.snapshot({ url: 'https://a.example/', tabs: [tab({ id: 7, on: true })] }));
  await p.clearMsgs();
  await p.evaluate(() => {
    const dt = new DataTransfer();
    document.querySelector('.tab').dispatchEvent(new DragEvent('dragstart', { dataTransfer: dt, bubbles: true }));
    const e = new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true });
    document.getElementById('addr').dispatchEvent(e);
    document.querySelector('.tab').dispatchEvent(new DragEvent('dragend', { dataTransfer: dt, bubbles: true }));
  });
  assert.deepEqual(await p.msgs(), []);
});

// Key events dispatched through the page; `collect` says what the page posted.
async function runKeys(p, collect) {
  const out = [];
  for (const [key, mods, want] of KEYS) {
    await p.evaluate(() => { window.__msgs.length = 0; });
    const prevented = await p.evaluate(([key, mods]) => {
      const e = new KeyboardEvent('keydown', { key, ctrlKey: mods.includes('C'), shiftKey: mods.includes('S'),
        altKey: mods.includes('A'), metaKey: mods.includes('M'), bubbles: true, cancelable: true });
      document.body.dispatchEvent(e);
      return e.defaultPrevented;
    }, [key, mods]);
    out.push([key, mods, await collect(p), prevented, want]);
  }
  return out;
}

test('toolbar key table: every row, with l focusing the address field in place', async () => {
  const p = await toolbar();
  const got = await runKeys(p, async (pg) => {
    const m = (await pg.msgs()).filter((x) => x.t !== 'suggest');  // the blur of an earlier 'l' row
    if (m.length) return m.length === 1 && m[0].t === 'key' ? m[0].k : JSON.stringify(m);
    const focused = await pg.evaluate(() => {
      const a = document.getElementById('addr'), f = document.activeElement === a;
      a.blur();
      return f;
    });
    return focused ? 'l' : '';
  });
  for (const [key, mods, code, prevented, want] of got) {
    assert.equal(code, want, `${mods}+${key}`);
    assert.equal(prevented, want !== '', `${mods}+${key} default prevented`);
  }
  // A real key press: Alt+D selects the whole address.
  await setState(p, F.snapshot({ url: 'https://a.example/' }));
  await p.keyboard.press('Alt+KeyD');
  await p.waitForTimeout(20);
  assert.deepEqual(await p.$eval('#addr', (a) => [document.activeElement === a, a.selectionStart, a.selectionEnd]), [true, 0, 18]);
});

test('injected content script: same table, plain codes, nothing on a mouse press', async () => {
  const { DOCS } = require('./harness');
  const p = await env.page({ init: DOCS['keys.js'] });
  await p.goto(env.server.base + '/__blank');
  const got = await runKeys(p, async (pg) => (await pg.evaluate(() => window.__msgs.slice()))[0] || '');
  for (const [key, mods, code, prevented, want] of got) {
    assert.equal(code, want, `${mods}+${key}`);
    assert.equal(prevented, want !== '', `${mods}+${key} default prevented`);
  }
  await p.clearMsgs();
  await p.click('p');
  assert.deepEqual(await p.evaluate(() => window.__msgs.slice()), [], 'the window sees clicks, the page need not tell');
  assert.equal(await p.evaluate(() => typeof window.tvKey), 'undefined', 'nothing leaks into the page');
});

test('toolbar language: auto follows the browser, unknown codes give English', async () => {
  const cases = [
    ['nb-NO', 'auto', 'Tilbake'], ['nn-NO', 'auto', 'Tilbake'], ['no', '', 'Tilbake'], ['da-DK', 'auto', 'Back'],
    ['nb-NO', 'en', 'Back'], ['en-US', 'nb', 'Tilbake'], ['nb-NO', 'de', 'Back'],
  ];
  for (const [locale, lang, want] of cases) {
    const p = await toolbar({ locale });
    await setState(p, F.snapshot({ lang, bar: true, tabs: [tab({ id: 1, title: '', url: 'http://tovra.localhost/newtab' })] }));
    const got = await p.evaluate(() => [document.getElementById('back').title, document.getElementById('addr').placeholder, document.querySelector('#tabs .tt').textContent, document.querySelector('#bmbar em').textContent]);
    assert.equal(got[0], want, `${locale} ${lang}`);
    if (want === 'Tilbake') assert.deepEqual(got.slice(1), ['Søk eller skriv en adresse', 'Ny fane', 'Trykk Ctrl+D på en side for å bokmerke den, så dukker den opp her.']);
    await p.closeAll();
  }
});

test('a reset accent drops the accent spliced in when the toolbar was created', async () => {
  const p = await env.page({ height: 119 });
  const doc = require('./harness').DOCS['toolbar.html'].replace('</head>', '<style>:root{--acc:#123456}</style></head>');
  await p.setContent(doc);
  const acc = () => p.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--acc').trim());
  assert.equal(await acc(), '#123456');
  await p.evaluate(() => document.documentElement.style.setProperty('--acc', '#00ff00'));
  assert.equal(await acc(), '#00ff00');
  await p.evaluate(() => document.documentElement.style.removeProperty('--acc'));
  assert.equal(await acc(), '#d4480f');
});
