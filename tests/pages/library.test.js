'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup } = require('./harness');
const F = require('./fixtures');

let env;
before(async () => { env = await setup(); });
after(async () => { await env.close(); });

// Local noon on 2025-06-18 in Oslo; the page's clock is fixed there.
const NOW = Date.UTC(2025, 5, 18, 10, 0, 0) / 1000;
const at = (y, mo, d, h, mi) => Date.UTC(y, mo - 1, d, h - 2, mi) / 1000;  // Oslo summer time

async function library(hash, data, opts = {}) {
  env.server.data['/data/library'] = data === null ? null : Object.assign({ history: [], bookmarks: [], downloads: [], lang: 'en' }, data);
  const p = await env.page(Object.assign({ init: `Date.now = () => ${NOW * 1000}; const __D = Date; Date = class extends __D { constructor(...a) { super(...(a.length ? a : [${NOW * 1000}])); } static now() { return ${NOW * 1000}; } };` }, opts));
  await p.goto(env.server.base + '/library' + hash);
  if (data !== null) await p.waitForSelector('#list > *');
  return p;
}
const view = (p) => p.evaluate(() => Array.from(document.querySelectorAll('#list .day, #list .e, #list .empty')).map((e) =>
  e.classList.contains('day') ? '# ' + e.textContent
    : e.classList.contains('empty') ? '! ' + e.textContent
      : Array.from(e.querySelectorAll('.tm,.lt,.tt,.sm,.st,.show')).map((x) => x.textContent).join('|')));

test('history: day headings by local calendar day, times, badges and hosts', async () => {
  const p = await library('#history', { history: [
    { url: 'https://www.example.com/a', title: 'Morning', t: at(2025, 6, 18, 8, 5), n: 1 },
    { url: 'https://b.example/', title: '', t: at(2025, 6, 18, 0, 1), n: 1 },
    { url: 'not a url', title: 'Odd', t: at(2025, 6, 17, 23, 59), n: 1 },
    { url: 'https://c.example/', title: 'Older', t: at(2025, 6, 10, 14, 30), n: 1 },
    { url: 'https://d.example/', title: 'Last year', t: Date.UTC(2024, 11, 31, 8, 0) / 1000, n: 1 },
  ] });
  assert.deepEqual(await view(p), [
    '# Today', '08:05|E|Morning|example.com', '00:01|B|https://b.example/|b.example',
    '# Yesterday', '23:59|N|Odd|not a url',
    '# Tuesday 10 June', '14:30|C|Older|c.example',
    '# Tuesday, 31 December 2024', '09:00|D|Last year|d.example',
  ]);
  assert.equal(await p.evaluate(() => [document.title, document.documentElement.lang, document.getElementById('h').textContent].join()), 'History,en,History');

  const nb = await library('#history', { lang: 'nb', history: [
    { url: 'https://c.example/', title: 'x', t: at(2025, 6, 17, 12, 0), n: 1 },
    { url: 'https://c.example/', title: 'x', t: at(2025, 6, 10, 14, 30), n: 1 },
    { url: 'https://d.example/', title: 'y', t: Date.UTC(2024, 11, 31, 8, 0) / 1000, n: 1 },
  ] });
  const days = (await view(nb)).filter((x) => x.startsWith('#'));
  assert.deepEqual(days, ['# I går', '# tirsdag 10. juni', '# tirsdag 31. desember 2024']);
  assert.equal(await nb.evaluate(() => document.title), 'Historikk');
});

test('history and bookmarks show the icon a site reported, else its letter', async () => {
  const base = env.server.base;
  const icons = { 'example.com': base + '/__icon.png', 'b.example': base + '/__nope.png', 'c.example': 'javascript:alert(1)' };
  const tiles = (p) => p.$$eval('#list .e', (es) => es.map((e) => {
    const i = e.querySelector('img');
    return i && i.naturalWidth === 1 ? 'icon' : e.querySelector('.lt').textContent;
  }));
  const rows = [{ url: 'https://www.example.com/a', title: 'A', t: NOW - 60 }, { url: 'https://b.example/', title: 'B', t: NOW - 120 },
    { url: 'https://c.example/', title: 'C', t: NOW - 180 }, { url: 'https://d.example/', title: 'D', t: NOW - 240 }];
  for (const hash of ['#history', '#bookmarks']) {
    const p = await library(hash, { history: rows, bookmarks: rows, icons });
    await p.waitForFunction(() => document.querySelectorAll('#list img').length === 1 && document.querySelector('#list img').complete);
    assert.deepEqual(await tiles(p), ['icon', 'B', 'C', 'D'], hash);
    await p.closeAll();
  }
});

test('views by fragment, search across title, URL and file name', async () => {
  const lib = F.library(NOW);
  lib.downloads[0].size = 1234567;
  lib.downloads.push({ name: 'stopped.bin', url: 'https://e.example/1', path: '/p/1', t: NOW - 5, state: 'cancelled' });
  const p = await library('#downloads', lib);
  assert.deepEqual(await view(p), [
    '11:59|F|report.pdf|files.example.com|Done · 1.2 MB|Show in folder|×',
    '11:59|M|big.iso|mirror.example.org|Downloading…|Pause|Cancel',
    '11:59|X|x.example.com|x.example.com|Failed',
    '11:59|E|stopped.bin|e.example|Cancelled|Retry|×',
  ]);
  assert.equal(await p.$eval('.st.bad', (s) => getComputedStyle(s).color), 'rgb(212, 72, 15)');
  await p.fill('#q', 'ISO');
  assert.deepEqual((await view(p)).length, 1);
  await p.evaluate(() => { location.hash = '#bookmarks'; });
  await p.waitForFunction(() => document.getElementById('h').textContent === 'Bookmarks');
  assert.equal(await p.inputValue('#q'), '', 'a new view starts with an empty search');
  assert.deepEqual(await view(p), ['G|GitHub|https://github.com/', 'D|DuckDuckGo|https://duckduckgo.com/']);
  assert.equal(await p.$eval('#clear', (b) => getComputedStyle(b).display), 'none');
  await p.fill('#q', 'DUCK');
  assert.deepEqual(await view(p), ['D|DuckDuckGo|https://duckduckgo.com/']);
  await p.fill('#q', 'zzz');
  assert.deepEqual(await view(p), ['! Nothing matches.']);

  const unknown = await library('#nope', F.library(NOW));
  assert.equal(await unknown.textContent('#h'), 'History');
  for (const [hash, want] of [['#history', 'Nothing here yet.'], ['#bookmarks', 'No bookmarks yet. Press Ctrl+D on a page to add one.'], ['#downloads', 'No downloads yet.']]) {
    const e = await library(hash, {});
    assert.deepEqual(await view(e), ['! ' + want]);
    await e.closeAll();
  }
});

test('removing: every entry of a URL from history, one bookmark; show in folder', async () => {
  const p = await library('#history', F.library(NOW));
  await p.click('#list .e >> nth=0 >> .del');
  assert.deepEqual((await view(p)).filter((x) => !x.startsWith('#')).map((x) => x.split('|')[2]), ['A story', 'https://docs.example.net/']);
  await p.evaluate(() => { location.hash = '#bookmarks'; });
  await p.waitForFunction(() => document.getElementById('h').textContent === 'Bookmarks');
  await p.click('#list .e >> nth=1 >> .del');
  assert.deepEqual(await view(p), ['G|GitHub|https://github.com/']);
  await p.evaluate(() => { location.hash = '#downloads'; });
  await p.waitForFunction(() => document.getElementById('h').textContent === 'Downloads');
  await p.click('.show');
  assert.deepEqual(await p.msgs(), [{ t: 'hist_del', v: 'https://www.example.com/a' }, { t: 'bm_del', v: 'https://duckduckgo.com/' },
    { t: 'showfile', v: '/home/u/Downloads/report.pdf' }]);
});

test('the downloads view follows the list every second: pace, pause, resume, cancel, open, retry, remove', async () => {
  const lib = F.library(NOW);
  Object.assign(lib.downloads[1], { size: 2000000000, got: 500000000, bps: 5000000 });
  lib.downloads.push({ name: 'stopped.bin', url: 'https://e.example/1', path: '/p/1', t: NOW, state: 'cancelled' });
  const p = await library('#downloads', lib, { clock: true });
  // This page's own reads from now on (other tests' pages share the server).
  let reads = 0;
  p.on('request', (r) => { if (r.url().includes('/data/library')) reads++; });
  assert.deepEqual((await view(p))[1], '11:59|M|big.iso|mirror.example.org|500 MB of 2.0 GB · 5.0 MB/s · 5 min left|Pause|Cancel');
  await p.click('#list .e >> nth=1 >> .show >> nth=0');
  await p.click('#list .e >> nth=1 >> .show >> nth=1');
  await p.click('#list .e >> nth=0 >> .tt');
  await p.click('#list .e >> nth=3 >> .show >> nth=0');
  await p.click('#list .e >> nth=3 >> .rm');
  assert.deepEqual(await p.msgs(), [
    { t: 'dl', a: 'pause', v: '/home/u/Downloads/big.iso' }, { t: 'dl_cancel', v: '/home/u/Downloads/big.iso' },
    { t: 'dl', a: 'open', v: '/home/u/Downloads/report.pdf' },
    { t: 'dl', a: 'retry', v: lib.downloads[3].path }, { t: 'dl', a: 'remove', v: lib.downloads[3].path }]);

  const later = F.library(NOW);
  Object.assign(later.downloads[1], { size: 2000000000, got: 600000000, paused: true });
  env.server.data['/data/library'] = later;
  await p.clock.runFor(1000);
  await p.waitForFunction(() => document.querySelectorAll('#list .e')[1].textContent.includes('Paused'));
  assert.deepEqual((await view(p))[1], '11:59|M|big.iso|mirror.example.org|600 MB of 2.0 GB · Paused|Resume|Cancel');
  // A download that starts meanwhile shows up without a reload.
  const more = F.library(NOW);
  more.downloads.unshift({ name: 'new.zip', url: 'https://n.example/new.zip', path: '/home/u/Downloads/new.zip', t: NOW, state: 'done', size: 10 });
  env.server.data['/data/library'] = more;
  await p.clock.runFor(1000);
  await p.waitForFunction(() => document.querySelector('#list .e .tt').textContent === 'new.zip');
  assert.ok(reads >= 2);
});

test('clear needs a second click within 3 s; downloads keep the running ones', async () => {
  const p = await library('#history', F.library(NOW), { clock: true });
  const btn = () => p.$eval('#clear', (b) => [b.textContent, b.classList.contains('warn')]);
  assert.deepEqual(await btn(), ['Clear history', false]);
  await p.click('#clear');
  assert.deepEqual(await btn(), ['Click again to clear', true]);
  await p.clock.runFor(3000);
  assert.deepEqual(await btn(), ['Clear history', false]);
  await p.click('#clear');
  await p.clock.runFor(2900);
  await p.click('#clear');
  assert.deepEqual(await view(p), ['! Nothing here yet.']);
  assert.deepEqual(await p.msgs(), [{ t: 'hist_clear' }]);

  await p.evaluate(() => { location.hash = '#downloads'; });
  await p.waitForFunction(() => document.getElementById('h').textContent === 'Downloads');
  await p.clearMsgs();
  assert.deepEqual(await btn(), ['Clear list', false]);
  await p.click('#clear');
  await p.click('#clear');
  assert.deepEqual((await view(p)).map((x) => x.split('|')[2]), ['big.iso']);
  assert.deepEqual(await p.msgs(), [{ t: 'dl_clear' }]);

  // Arming in one view does not carry over to another.
  const q = await library('#history', F.library(NOW));
  await q.click('#clear');
  await q.evaluate(() => { location.hash = '#downloads'; });
  await q.waitForFunction(() => document.getElementById('h').textContent === 'Downloads');
  await q.click('#clear');
  assert.deepEqual(await q.msgs(), []);
});

test('outside text stays text and only web addresses become links', async () => {
  const p = await library('#bookmarks', { bookmarks: [
    { url: 'javascript:alert(1)', title: 'Bookmarklet', t: 3 },
    { url: 'https://ok.example/', title: '<img src=x onerror=window.__x=1>', t: 2 },
    { url: 'data:text/html,hi', title: 'Data', t: 1 },
  ] });
  assert.deepEqual(await p.$$eval('#list .tt', (t) => t.map((x) => [x.tagName, x.getAttribute('href')])), [['SPAN', null], ['A', 'https://ok.example/'], ['SPAN', null]]);
  assert.equal(await p.$$eval('#list img', (i) => i.length), 0);
  assert.equal(await p.textContent('#list .e >> nth=1 >> .tt'), '<img src=x onerror=window.__x=1>');
});

test('a failed fetch renders nothing', async () => {
  const p = await library('#history', null);
  await p.waitForLoadState('networkidle');
  assert.deepEqual(await p.evaluate(() => [document.getElementById('h').textContent, document.getElementById('nh').textContent, document.getElementById('list').children.length]), ['', '', 0]);
});

test('below 700 px the navigation column shows no texts', async () => {
  const p = await library('#history', F.library(NOW), { width: 600 });
  assert.deepEqual(await p.evaluate(() => [document.querySelector('nav').getBoundingClientRect().width, getComputedStyle(document.querySelector('nav a span')).display]), [64, 'none']);
});

test('library language: data lang, else the browser language', async () => {
  for (const [locale, lang, want] of [['nb-NO', 'auto', 'Historikk'], ['da-DK', 'auto', 'History'], ['nb-NO', 'en', 'History'], ['en-US', 'nb', 'Historikk'], ['no', 'x', 'Historikk']]) {
    const p = await library('#history', F.library(NOW, { lang }), { locale });
    assert.equal(await p.textContent('#h'), want, `${locale} ${lang}`);
    await p.closeAll();
  }
});
