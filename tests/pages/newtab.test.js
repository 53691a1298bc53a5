'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup } = require('./harness');
const F = require('./fixtures');

let env;
before(async () => { env = await setup(); });
after(async () => { await env.close(); });

async function newtab(data, opts = {}) {
  env.server.data['/data/newtab'] = data === null ? null : F.newtab(data);
  env.server.data['/state'] = F.state(opts.state);
  const p = await env.page(opts);
  await p.goto(env.server.base + '/newtab');
  await p.waitForLoadState('networkidle');
  return p;
}
const stats = (p) => p.evaluate(() => ['s1', 's2', 's3', 'l1', 'l2', 'l3'].map((id) => document.getElementById(id).textContent));

test('statistics: counts, data figure units and the date, in both languages', async () => {
  const cases = [
    [{ kb: 1023, blocked: 1234567, since: 1735689600 }, 'en', ['1,234,567', '1,023 KB', '1 Jan 2025']],
    [{ kb: 1024 }, 'en', ['12,345', '1 MB', '1 Jan 2025']],
    [{ kb: 1572864 }, 'en', ['12,345', '1.5 GB', '1 Jan 2025']],
    [{ kb: 1048575 }, 'en', ['12,345', '1,024 MB', '1 Jan 2025']],
    [{ kb: 1572864, blocked: 1234567, since: 1750000000 }, 'nb', ['1 234 567', '1,5 GB', '15. juni 2025']],
    [{ kb: 0, blocked: 0, since: 0 }, 'en', ['0', '0 KB', '–']],
  ];
  for (const [d, lang, want] of cases) {
    const p = await newtab(Object.assign({ lang }, d));
    const got = await stats(p);
    assert.deepEqual(got.slice(0, 3).map((s) => s.replace(/\u00a0|\u202f/g, ' ')), want, JSON.stringify(d));
    if (lang === 'en') assert.deepEqual(got.slice(3), ['ads and trackers blocked', 'data not downloaded (estimate)', 'counting since']);
    await p.closeAll();
  }
  const p = await newtab({ lang: 'nb', avg_kb: 25 });
  assert.equal(await p.textContent('#note'), 'Datatallet regner 25 KB for hver blokkerte forespørsel, siden en blokkert forespørsel aldri sendes. Tallene blir på denne datamaskinen.');
  assert.equal(await p.evaluate(() => [document.documentElement.lang, document.getElementById('q').placeholder].join()), 'nb,Søk eller skriv en adresse');
});

test('a narrow window: every statistic fits and the page does not scroll sideways', async () => {
  for (const lang of ['en', 'nb']) {
    for (const width of [520, 380]) {
      const p = await newtab({ lang, blocked: 123456789, kb: 3086419725, since: 1735689600 }, { width });
      const fits = await p.$$eval('.stats b', (bs) => bs.map((b) => b.scrollWidth <= b.parentNode.clientWidth
        && b.getBoundingClientRect().right <= document.documentElement.clientWidth));
      assert.deepEqual(fits, [true, true, true], `${lang} ${width}`);
      assert.equal(await p.evaluate(() => document.documentElement.scrollWidth), width, `${lang} ${width}`);
      await p.closeAll();
    }
  }
});

test('without data the page keeps its static look and the search still works', async () => {
  const p = await newtab(null);
  assert.deepEqual(await stats(p), ['0', '0 MB', '–', '', '', '']);
  assert.equal(await p.$$eval('.tiles', (t) => t.length), 0);
  assert.equal(await p.evaluate(() => document.activeElement.id), 'q');
  await p.keyboard.type('  cats  ');
  await p.keyboard.press('Enter');
  assert.deepEqual(await p.msgs(), [{ t: 'go', v: 'cats' }]);
});

test('search: trimmed text goes, blank text sends nothing', async () => {
  const p = await newtab({ welcome: false });
  assert.equal(await p.evaluate(() => document.activeElement.id), 'q');
  for (const v of ['', '   ', '\t']) {
    await p.fill('#q', v);
    await p.press('#q', 'Enter');
  }
  await p.fill('#q', ' example.com ');
  await p.press('#q', 'Enter');
  assert.deepEqual(await p.msgs(), [{ t: 'go', v: 'example.com' }]);
  assert.equal(p.url(), env.server.base + '/newtab', 'the form never navigates by itself');
});

test('tiles: most visited by host, bookmarks by title, only web links', async () => {
  const p = await newtab({ welcome: false, bookmarks: [{ url: 'https://a.example/', title: 'alpha', t: 1 }, { url: 'https://b.example/', title: '', t: 2 },
    { url: 'javascript:alert(1)', title: '<b>x</b>', t: 3 }] });
  const tiles = (sel) => p.$$eval(sel + ' .tile', (t) => t.map((x) => [x.tagName, x.getAttribute('href'), x.querySelector('.lt').textContent, x.lastChild.textContent]));
  assert.deepEqual(await p.$$eval('h3', (h) => h.map((x) => x.textContent)), ['Most visited', 'Bookmarks']);
  assert.deepEqual(await tiles('#top'), [['A', 'https://www.example.com/a', 'E', 'example.com'], ['A', 'https://news.example.org/', 'N', 'news.example.org'], ['A', 'https://github.com/', 'G', 'github.com']]);
  assert.deepEqual(await tiles('#bms'), [['A', 'https://a.example/', 'A', 'alpha'], ['A', 'https://b.example/', '?', 'https://b.example/'], ['DIV', null, '<', '<b>x</b>']]);
  assert.equal(await p.$eval('.tiles', (t) => getComputedStyle(t).gridTemplateColumns.split(' ').length), 4);
  const none = await newtab({ welcome: false, top: [], bookmarks: [] });
  assert.equal(await none.$$eval('h3', (h) => h.length), 0);
  const narrow = await newtab({ welcome: false }, { width: 600 });
  assert.equal(await narrow.$eval('.tiles', (t) => getComputedStyle(t).gridTemplateColumns.split(' ').length), 2);
});

test('welcome card: buttons in order, each sends once, Not now and leaving mark it seen', async () => {
  const p = await newtab({ welcome: true, importable: ['brave', 'edge', 'firefox'], installed: false });
  const buttons = () => p.$$eval('#acts .btn', (b) => b.map((x) => x.textContent + (x.classList.contains('pri') ? '*' : '') + (x.classList.contains('used') ? '~' : '')));
  assert.deepEqual(await buttons(), ['Import from Brave', 'Import from Edge', 'Import from Firefox', 'Make Tovra my default browser', 'Install Tovra (application menu)']);
  await p.click('#acts .btn >> nth=1');
  await p.click('#acts .btn >> nth=1', { force: true });
  await p.click('#acts .btn >> nth=3');
  await p.click('#acts .btn >> nth=4');
  assert.deepEqual(await buttons(), ['Import from Brave', 'Done~', 'Import from Firefox', 'One moment…~', 'One moment…~']);
  assert.equal(await p.$eval('.btn.used', (b) => getComputedStyle(b).opacity), '0.55');
  await p.click('#wx');
  assert.equal(await p.$eval('#welcome', (w) => getComputedStyle(w).display), 'none');
  assert.deepEqual((await p.msgs()).slice(-1), [{ t: 'set', k: 'welcomed', v: true }]);
  assert.deepEqual(await leave(p), [], 'leaving after Not now sends nothing more');

  const q = await newtab({ welcome: true, importable: [], installed: true });
  assert.deepEqual(await q.$$eval('#acts .btn', (b) => b.map((x) => x.textContent + (x.classList.contains('pri') ? '*' : ''))), ['Make Tovra my default browser*']);
  assert.deepEqual(await leave(q), [{ t: 'set', k: 'welcomed', v: true }]);
  // Only what this build can do is offered; a missing services object offers nothing.
  const all = { import: true, default_browser: true, install: true };
  for (const [services, want] of [
    [Object.assign({}, all, { import: false }), ['Make Tovra my default browser*', 'Install Tovra (application menu)']],
    [Object.assign({}, all, { default_browser: false }), ['Import from Brave', 'Install Tovra (application menu)']],
    [Object.assign({}, all, { install: false }), ['Import from Brave', 'Make Tovra my default browser']],
    [undefined, []],
  ]) {
    const r = await newtab({ welcome: true, importable: ['brave'], installed: false }, { state: { services } });
    assert.deepEqual(await r.$$eval('#acts .btn', (b) => b.map((x) => x.textContent + (x.classList.contains('pri') ? '*' : ''))), want, JSON.stringify(services));
    await r.closeAll();
  }
  const seen = await newtab({ welcome: false });
  assert.equal(await seen.$eval('#welcome', (w) => getComputedStyle(w).display), 'none');
  assert.deepEqual(await leave(seen), []);
});

// Navigates away and returns what the page sent while it was leaving; the
// record goes through localStorage, which outlives the page.
async function leave(p) {
  await p.evaluate(() => {
    localStorage.clear();
    window.ipc.postMessage = (m) => localStorage.setItem('sent', (localStorage.getItem('sent') || '') + m + '\n');
  });
  await p.goto(p.url().replace(/\/newtab.*/, '/__blank'));
  const raw = await p.evaluate(() => localStorage.getItem('sent') || '');
  return raw.split('\n').filter(Boolean).map((m) => JSON.parse(m));
}

test('welcome card: default browser and install read what really happened', async () => {
  const cases = [
    // [state after the click, lang, default button, install button]
    [{ is_default: true }, 'en', 'Done', 'Could not install'],
    [{ is_default: false }, 'en', 'Still not the default', 'Could not install'],
    [{ is_default: false }, 'nb', 'Fortsatt ikke standard', 'Kunne ikke installere'],
  ];
  for (const [after, lang, def, inst] of cases) {
    const p = await newtab({ welcome: true, importable: [], installed: false, lang }, { clock: true });
    await p.click('#acts .btn >> nth=0');
    await p.click('#acts .btn >> nth=1');
    env.server.data['/state'] = F.state(after);
    await p.clock.runFor(800);
    await p.waitForFunction(() => !document.querySelector('#acts .btn').textContent.endsWith('…'));
    assert.equal(await p.textContent('#acts .btn >> nth=0'), def, JSON.stringify(after));
    await p.clock.runFor(2200);
    assert.equal(await p.textContent('#acts .btn >> nth=1'), inst, lang);
    await p.closeAll();
  }
  // Already the default: nothing to offer for it.
  const p = await newtab({ welcome: true, importable: [], installed: false }, { state: { is_default: true } });
  assert.deepEqual(await p.$$eval('#acts .btn', (b) => b.map((x) => x.textContent)), ['Install Tovra (application menu)']);
});

test('new tab language: data lang, else the browser language', async () => {
  for (const [locale, lang, want] of [['nb-NO', 'auto', 'Velkommen til Tovra'], ['da-DK', 'auto', 'Welcome to Tovra'], ['nb-NO', 'en', 'Welcome to Tovra'], ['nn', '', 'Velkommen til Tovra']]) {
    const p = await newtab({ lang }, { locale });
    assert.equal(await p.textContent('#wt'), want, `${locale} ${lang}`);
    await p.closeAll();
  }
});

async function notsecure(u, opts = {}) {
  env.server.data['/state'] = opts.state === undefined ? F.state() : opts.state;
  const p = await env.page(opts);
  await p.goto(env.server.base + '/secure' + (u === null ? '' : '?u=' + encodeURIComponent(u)));
  await p.waitForLoadState('networkidle');
  return p;
}

test('not-secure page: host box, continue sends the address, back goes back or to the new tab page', async () => {
  const p = await notsecure('http://Plain.Example:8080/login?x=1');
  assert.equal(await p.textContent('#host'), 'plain.example:8080');
  assert.equal(await p.title(), "This site can't be reached securely");
  await p.click('#go');
  assert.deepEqual(await p.msgs(), [{ t: 'httpok', u: 'http://Plain.Example:8080/login?x=1' }]);
  // A tab that opened on this page has no history: back goes to the new tab page.
  const opened = p.context().waitForEvent('page');
  await p.evaluate(() => window.open('/secure?u=http%3A%2F%2Fa.example%2F'));
  const fresh = await opened;
  await fresh.waitForLoadState();
  assert.equal(await fresh.evaluate(() => history.length), 1);
  await fresh.click('#back');
  await fresh.waitForURL('**/newtab');

  const q = await env.page();
  await q.goto(env.server.base + '/__blank');
  await q.goto(env.server.base + '/secure?u=' + encodeURIComponent('http://a.example/'));
  await q.click('#back');
  await q.waitForURL('**/__blank');

  const bad = await notsecure('not a url');
  assert.equal(await bad.textContent('#host'), '');
  await bad.click('#go');
  assert.deepEqual(await bad.msgs(), [{ t: 'httpok', u: 'not a url' }]);
  const none = await notsecure(null);
  await none.click('#go');
  assert.deepEqual(await none.msgs(), [{ t: 'httpok', u: '' }]);
});

test('not-secure language: the browser first, then the state lang', async () => {
  const cases = [
    ['nb-NO', { lang: 'en' }, 'Go back'], ['en-US', { lang: 'nb' }, 'Gå tilbake'], ['nb-NO', { lang: 'auto' }, 'Gå tilbake'],
    ['da-DK', { lang: 'auto' }, 'Go back'], ['nn-NO', null, 'Gå tilbake'],
  ];
  for (const [locale, state, want] of cases) {
    const p = await notsecure('http://a.example/', { locale, state: state && F.state(state) });
    assert.equal(await p.textContent('#back'), want, `${locale} ${JSON.stringify(state)}`);
    if (want === 'Gå tilbake') assert.equal(await p.title(), 'Dette nettstedet kan ikke nås trygt');
    await p.closeAll();
  }
});
