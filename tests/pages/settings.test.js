'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup } = require('./harness');
const F = require('./fixtures');

let env;
before(async () => { env = await setup(); });
after(async () => { await env.close(); });

async function settings(hash, opts = {}) {
  env.server.data['/state'] = F.state(opts.state || {});
  const p = await env.page(Object.assign({ width: 1280, height: 900 }, opts));
  await p.goto(env.server.base + '/settings' + hash);
  await p.waitForFunction(() => document.title !== 'Settings' || document.querySelector('[data-t=n_general]').textContent !== '');
  return p;
}
const visible = (p) => p.$$eval('section', (s) => s.filter((x) => getComputedStyle(x).display !== 'none').map((x) => x.id));
const options = (p, id) => p.$$eval(`#${id} option`, (o) => o.map((x) => [x.value, x.textContent]));
// Polls of the program's state by page `p` only, which a test loads under an
// address of its own ("?counted"): pages of earlier tests still poll on the
// real clock.
const statePolls = (p) => {
  const from = p.url().split('#')[0];
  return env.server.hits.filter((h, i) => h.startsWith('/state') && env.server.referers[i] === from).length;
};
const sets = async (p) => (await p.msgs()).filter((m) => m.t === 'set').map((m) => [m.k, m.v]);

test('sections follow the fragment without reloading; the route serves any path', async () => {
  const p = await settings('#about');
  assert.deepEqual(await visible(p), ['about']);
  await p.evaluate(() => { window.__same = 1; location.hash = '#performance'; });
  await p.waitForFunction(() => document.getElementById('performance').classList.contains('cur'));
  assert.deepEqual(await visible(p), ['performance']);
  assert.equal(await p.evaluate(() => window.__same), 1);
  assert.equal(await p.$eval('nav a.cur', (a) => a.dataset.s), 'performance');
  for (const h of ['#nope', '']) {
    const q = await settings(h);
    assert.deepEqual(await visible(q), ['general'], h);
    await q.closeAll();
  }
});

test('a section opens at its heading, from the address and from the navigation', async () => {
  const headAt = (p) => p.$eval('section.cur h1', (h) => Math.round(h.getBoundingClientRect().top));
  for (const hash of ['#performance', '#about']) {
    const p = await settings(hash, { height: 600 });
    await p.waitForLoadState('networkidle');
    assert.equal(await headAt(p), 34, hash);  // the page's own top padding, nothing scrolled
    await p.click('nav a[data-s=general]');
    await p.click(`nav a[data-s=${hash.slice(1)}]`);
    // The page answers the address change in its hashchange handler, which
    // the engine runs after the click returns.
    await p.waitForFunction((id) => document.querySelector('section.cur').id === id, hash.slice(1));
    assert.equal(await headAt(p), 34, hash + ' again');
    await p.closeAll();
  }
});

test('drop-down lists follow the dark theme', async () => {
  const p = await settings('#general', { scheme: 'dark' });
  assert.equal(await p.$eval('#theme', (s) => getComputedStyle(s).colorScheme), 'light dark');
  assert.equal(await p.evaluate(() => matchMedia('(prefers-color-scheme: dark)').matches), true);
});

test('controls show the state and send one set message each', async () => {
  const p = await settings('?counted#general', { clock: true, state: { theme: 'dark', search: 'startpage', new_tab: 'home', home: 'https://home.example/', restore_tabs: false, vertical_tabs: true } });
  assert.deepEqual(await p.evaluate(() => ['theme', 'search', 'new_tab', 'home', 'lang'].map((id) => document.getElementById(id).value)), ['dark', 'startpage', 'home', 'https://home.example/', 'en']);
  assert.deepEqual(await p.$$eval('#general [data-b]', (s) => s.map((x) => [x.dataset.b, x.checked])), [['home_button', false], ['restore_tabs', false], ['vertical_tabs', true], ['bookmarks_bar', false]]);
  await p.selectOption('#theme', 'light');
  await p.selectOption('#search', 'google');
  await p.selectOption('#new_tab', 'tovra');
  await p.fill('#home', '  example.org ');
  await p.press('#home', 'Tab');
  await p.click('[data-b=bookmarks_bar]');
  assert.deepEqual(await sets(p), [['theme', 'light'], ['search', 'google'], ['new_tab', 'tovra'], ['home', '  example.org '], ['bookmarks_bar', true]]);

  // After each change the page reloads the state the program kept.
  env.server.data['/state'] = F.state({ bookmarks_bar: false });
  const hits = statePolls(p);
  await p.clock.runFor(149);
  assert.equal(statePolls(p), hits);
  await p.clock.runFor(60);
  await p.waitForFunction(() => !document.querySelector('[data-b=bookmarks_bar]').checked);
  assert.equal(statePolls(p), hits + 1);

  await p.evaluate(() => { location.hash = '#shields'; });
  await p.clearMsgs();
  for (const k of ['block_ads', 'https_upgrade', 'deny_location', 'strip_params', 'send_gpc', 'block_3p_cookies', 'fingerprint', 'clear_on_exit']) {
    await p.click(`[data-b=${k}]`);
  }
  assert.deepEqual(await sets(p), [['block_ads', false], ['https_upgrade', false], ['deny_location', false], ['strip_params', false],
    ['send_gpc', false], ['block_3p_cookies', false], ['fingerprint', false], ['clear_on_exit', true]]);
});

test('clearing browsing data now sends the chosen kinds and range, and says it is done', async () => {
  const p = await settings('#shields', { clock: true });
  const clears = async () => (await p.msgs()).filter((m) => m.t === 'clear_data');
  assert.deepEqual(await p.$$eval('[data-cbd]', (c) => c.map((x) => [x.dataset.cbd, x.checked])),
    [['history', true], ['cookies', true], ['cache', true], ['downloads', false], ['passwords', false]]);
  assert.equal(await p.$eval('#cbdr', (s) => s.value), 'hour');
  assert.equal(await p.isVisible('#cbdok'), false);
  await p.clearMsgs();
  await p.click('#cbdgo');
  await p.click('[data-cbd=cache]');
  await p.click('[data-cbd=downloads]');
  await p.selectOption('#cbdr', 'week');
  await p.click('#cbdgo');
  assert.deepEqual(await clears(), [{ t: 'clear_data', range: 'hour', what: ['history', 'cookies', 'cache'] },
    { t: 'clear_data', range: 'week', what: ['history', 'cookies', 'downloads'] }]);
  assert.equal(await p.isVisible('#cbdok'), true);
  await p.clock.runFor(3100);
  assert.equal(await p.isVisible('#cbdok'), false);
  // Nothing chosen: nothing to send.
  for (const k of ['history', 'cookies', 'downloads']) await p.click(`[data-cbd=${k}]`);
  assert.equal(await p.$eval('#cbdgo', (b) => b.disabled), true);
  const nb = await settings('#shields', { state: { lang: 'nb' } });
  assert.deepEqual(await nb.$$eval('#cbdr option', (o) => o.map((x) => x.textContent)), ['Siste time', 'Siste døgn', 'Siste 7 dager', 'All tid']);
});

test('memory choices stop below 90 % of RAM and read in GB with the share', async () => {
  const cases = [
    [8192, 1500, [['0', 'No limit'], ['500', '500 MB (6 % of RAM)'], ['800', '800 MB (10 % of RAM)'], ['1000', '1 GB (12 % of RAM)'],
      ['1500', '1.5 GB (18 % of RAM)'], ['2000', '2 GB (24 % of RAM)'], ['3000', '3 GB (37 % of RAM)'], ['4000', '4 GB (49 % of RAM)'], ['6000', '6 GB (73 % of RAM)']]],
    [0, 700, [['0', 'No limit'], ['500', '500 MB'], ['800', '800 MB'], ['1000', '1 GB'], ['1500', '1.5 GB'], ['2000', '2 GB'], ['3000', '3 GB'], ['4000', '4 GB'],
      ['6000', '6 GB'], ['8000', '8 GB'], ['700', '700 MB']]],
  ];
  for (const [ram_total, cap, want] of cases) {
    const p = await settings('#performance', { state: { ram_cap_mb: cap, usage: Object.assign(F.state().usage, { ram_total }) } });
    assert.deepEqual(await options(p, 'ram'), want, `ram_total ${ram_total}`);
    assert.equal(await p.inputValue('#ram'), String(cap));
    await p.closeAll();
  }
  const nb = await settings('#performance', { state: { lang: 'nb' } });
  assert.equal((await options(nb, 'ram'))[5][1], '2 GB (24 % av RAM)');
  await nb.selectOption('#ram', '3000');
  assert.deepEqual(await sets(nb), [['ram_cap_mb', 3000]]);
});

test('sleep, unload and CPU limit: shown values and the messages they send', async () => {
  const p = await settings('#performance', { state: { sleep_after_s: 45, unload_after_min: 90, cpu_cap: 100 } });
  assert.deepEqual(await options(p, 'sleep'), [['0', 'Right away'], ['30', 'After 30 seconds'], ['60', 'After 1 minute'], ['300', 'After 5 minutes'],
    ['600', 'After 10 minutes'], ['1800', 'After 30 minutes'], ['-1', 'Never']]);
  assert.equal(await p.inputValue('#sleep'), '60', 'an unknown sleep time shows as one minute');
  assert.deepEqual((await options(p, 'unload')).slice(-2), [['0', 'Never'], ['90', '90 min']]);
  assert.equal(await p.inputValue('#unload'), '90');
  assert.equal(await p.textContent('#cpuv'), 'No limit');
  await p.selectOption('#sleep', '-1');
  await p.selectOption('#sleep', '300');
  await p.selectOption('#unload', '240');
  assert.deepEqual(await sets(p), [['suspend_tabs', false], ['suspend_tabs', true], ['sleep_after_s', 300], ['unload_after_min', 240]]);

  // The slider's figure follows the drag; the value goes out on release.
  await p.clearMsgs();
  await p.$eval('#cpu', (r) => { r.value = '40'; r.dispatchEvent(new Event('input')); });
  assert.equal(await p.textContent('#cpuv'), '40 %');
  assert.deepEqual(await sets(p), []);
  await p.$eval('#cpu', (r) => r.dispatchEvent(new Event('change')));
  assert.deepEqual(await sets(p), [['cpu_cap', 40]]);

  const never = await settings('#performance', { state: { suspend_tabs: false, sleep_after_s: 300, usage: Object.assign(F.state().usage, { job: false }) } });
  assert.equal(await never.inputValue('#sleep'), '-1');
  assert.equal(await never.textContent('#cpud'), 'Not available here: Linux did not let Tovra make a control group of its own with a processor limit (cgroup v2).');
  assert.equal(await never.textContent('#priod'), 'Other programs, like games, get the processor first.');

  // Low priority turned off where the system keeps it: Settings says so.
  const held = await settings('#performance', { state: { low_priority: false, usage: Object.assign(F.state().usage, { prio_held: true }) } });
  assert.match(await held.textContent('#priod'), /^Still in force until Tovra restarts/);
  assert.equal(await held.isChecked('[data-b=low_priority]'), false);
});

test('presets: the checked radio, the custom note and the preset message', async () => {
  const p = await settings('#performance', { state: { preset: 'custom' } });
  assert.equal(await p.$eval('#customn', (n) => getComputedStyle(n).display), 'block');
  assert.deepEqual(await p.$$eval('input[name=preset]', (r) => r.filter((x) => x.checked).length), 0);
  await p.click('input[value=saver]');
  assert.deepEqual(await sets(p), [['preset', 'saver']]);
  const q = await settings('#performance', { state: { preset: 'performance' } });
  assert.equal(await q.$eval('#customn', (n) => getComputedStyle(n).display), 'none');
  assert.equal(await q.$eval('input[name=preset]:checked', (r) => r.value), 'performance');
});

test('usage block figures and bars', async () => {
  const cases = [
    [{ mem: 642, cpu: 3.44, awake: 3, asleep: 2, off: 1, procs: 6, ram_total: 8192, sys_load: 47, game: false, job: true }, { ram_cap_mb: 1500, cpu_cap: 100 },
      ['642 MB / 1.5 GB', '3.4 %', '3 awake 2 asleep · 1 unloaded · 6 processes', 'System memory used 47 %Tabs playing sound are never put to sleep or unloaded.'], '43%', '3%'],
    [{ mem: 1450, cpu: 37.6, awake: 1, asleep: 0, off: 0, procs: 3, ram_total: 16000, sys_load: 80, game: true, job: true }, { ram_cap_mb: 1500, cpu_cap: 50 },
      ['1.4 GB / 1.5 GB', '38 % / 50 %', '1 awake 0 asleep · 0 unloaded · 3 processes', 'System memory used 80 %Game mode is onTabs playing sound are never put to sleep or unloaded.'], '97%', '75%'],
    [{ mem: 0, cpu: 0, ram_total: 0 }, { ram_cap_mb: 0, cpu_cap: 100 },
      ['–', '0.0 %', '0 awake 0 asleep · 0 unloaded · 0 processes', 'System memory used 0 %Tabs playing sound are never put to sleep or unloaded.'], '0%', '0%'],
  ];
  for (const [usage, s, want, memw, cpuw] of cases) {
    const p = await settings('#performance', { state: Object.assign({ usage }, s) });
    assert.deepEqual(await p.evaluate(() => ['memf', 'cpuf', 'tabsf', 'stat'].map((id) => document.getElementById(id).textContent)), want);
    const bars = await p.evaluate(() => ['memb', 'cpub'].map((id) => [Math.round(parseFloat(document.getElementById(id).style.width)) + '%', document.getElementById(id).classList.contains('hot')]));
    assert.deepEqual(bars, [[memw, parseInt(memw, 10) > 90], [cpuw, false]]);
    await p.closeAll();
  }
});

test('the poll refreshes live figures every 2 s while visible', async () => {
  const p = await settings('#performance', { clock: true });
  env.server.data['/state'] = F.state({ usage: Object.assign(F.state().usage, { mem: 900 }), ram_cap_mb: 4000, update: { state: 'current' } });
  await p.clock.runFor(2000);
  await p.waitForFunction(() => document.getElementById('memf').textContent.startsWith('900 MB'));
  // Only usage and update were taken: the memory limit still reads the first state's.
  assert.equal(await p.textContent('#memf'), '900 MB / 1.5 GB');
  assert.equal(await p.textContent('#upd'), 'You have the latest version.');
});

test('accent swatches recolour the page at once, including back to the built-in accent', async () => {
  const p = await settings('#general', { state: { accent: '#30A46C' } });
  assert.deepEqual(await p.$$eval('.swatch', (s) => s.map((x) => x.title + (x.classList.contains('cur') ? '*' : ''))),
    ['Tovra', '#ff7a3d', '#e5484d', '#e5a00d', '#30a46c*', '#0091ff', '#6e56cf', '#e93d82']);
  const acc = () => p.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--acc').trim());
  await p.click('.swatch[data-c="#0091ff"]');
  assert.equal(await acc(), '#0091ff');
  assert.equal(await p.$eval('.swatch.cur', (s) => s.dataset.c), '#0091ff');
  await p.click('.swatch[data-c=""]');
  assert.equal(await acc(), '#d4480f');
  assert.deepEqual(await sets(p), [['accent', '#0091ff'], ['accent', '']]);

  // A served document carries the spliced accent; the default swatch removes it too.
  const doc = require('./harness').DOCS['settings.html'].replace('</head>', '<style>:root{--acc:#6e56cf}</style></head>');
  const q = await env.page();
  await q.route('**/settings', (r) => r.fulfill({ contentType: 'text/html', body: doc }));
  await q.goto(env.server.base + '/settings');
  const acc2 = () => q.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--acc').trim());
  assert.equal(await acc2(), '#6e56cf');
  await q.waitForSelector('.swatch');
  await q.click('.swatch[data-c=""]');
  assert.equal(await acc2(), '#d4480f');
});

test('language: the select re-renders the page at once', async () => {
  const p = await settings('#general', { locale: 'nb-NO', state: { lang: 'auto' } });
  assert.equal(await p.textContent('h1'), 'Generelt');
  assert.equal(await p.evaluate(() => [document.documentElement.lang, document.title].join()), 'nb,Innstillinger');
  env.server.data['/state'] = F.state({ lang: 'en' });
  await p.selectOption('#lang', 'en');
  assert.equal(await p.textContent('h1'), 'General');
  assert.equal(await p.evaluate(() => [document.documentElement.lang, document.title].join()), 'en,Settings');
  assert.deepEqual(await sets(p), [['lang', 'en']]);
  for (const [locale, lang, want] of [['da-DK', 'auto', 'General'], ['nn-NO', 'xx', 'Generelt'], ['nb-NO', 'en', 'General']]) {
    const q = await settings('', { locale, state: { lang } });
    assert.equal(await q.textContent('h1'), want, `${locale} ${lang}`);
    await q.closeAll();
  }
});

test('import block: hidden without browsers, result note after an import', async () => {
  const none = await settings('#general');
  assert.equal(await none.$eval('#impblock', (b) => getComputedStyle(b).display), 'none');
  const p = await settings('#general', { clock: true, state: { importable: ['brave', 'edge', 'chrome', 'vivaldi', 'netsurf'] } });
  assert.deepEqual(await p.$$eval('#imps button', (b) => b.map((x) => x.textContent)), ['Brave', 'Edge', 'Chrome', 'Vivaldi', 'netsurf']);
  env.server.data['/state'] = F.state({ importable: ['brave', 'edge'], imported: 0 });
  await p.click('#imps button >> nth=1');
  assert.deepEqual(await p.msgs(), [{ t: 'import', v: 'edge' }]);
  await p.clock.runFor(500);
  await p.waitForFunction(() => document.getElementById('impmsg').textContent !== '');
  assert.equal(await p.textContent('#impmsg'), 'Nothing new to add.');
  // A big file is still being read (-1): the note waits for the count.
  env.server.data['/state'] = F.state({ importable: ['brave'], imported: -1 });
  await p.click('#imps button >> nth=0');
  await p.clock.runFor(500);
  await p.waitForTimeout(100);
  await p.clock.runFor(500);
  await p.waitForTimeout(100);
  assert.equal(await p.textContent('#impmsg'), 'Nothing new to add.', 'the earlier note stays while reading');
  env.server.data['/state'] = F.state({ importable: ['brave'], imported: 17 });
  await p.clock.runFor(500);
  await p.waitForFunction(() => document.getElementById('impmsg').textContent.startsWith('Added'));
  assert.equal(await p.textContent('#impmsg'), 'Added 17 bookmarks.');
});

test('site exceptions: one row per host with its tags, reset on remove', async () => {
  const p = await settings('#shields', { state: { shields_off: ['b.example', 'a.example'], scripts_off: ['a.example', 'c.example'], allow_popups: ['d.example', 'a.example'] } });
  assert.deepEqual(await p.$$eval('#sites .r', (r) => r.map((x) => Array.from(x.querySelectorAll('.site,.tag')).map((e) => e.textContent).join('|'))),
    ['a.example|Shields off|Scripts blocked|Popups allowed', 'b.example|Shields off', 'c.example|Scripts blocked', 'd.example|Popups allowed']);
  await p.click('#sites .r >> nth=1 >> button');
  await p.click('#openhist');
  assert.deepEqual(await p.msgs(), [{ t: 'site', host: 'b.example', k: 'reset' }, { t: 'menu', v: 'history' }]);
  const empty = await settings('#shields');
  assert.equal(await empty.textContent('#sites'), 'None. Every site uses the defaults above.');
});

test('extensions: list, remove note, add', async () => {
  const p = await settings('#extensions', { state: { extensions: ['/home/u/ext/one', '/home/u/ext/<two>'] } });
  assert.deepEqual(await p.$$eval('#exts .ext', (e) => e.map((x) => x.textContent)), ['/home/u/ext/one', '/home/u/ext/<two>']);
  await p.click('#exts .r >> nth=1 >> button');
  assert.equal(await p.textContent('#rmmsg'), 'Removed completely the next time Tovra starts.');
  await p.click('#choose');
  assert.deepEqual(await p.msgs(), [{ t: 'rmext', v: '/home/u/ext/<two>' }, { t: 'addext' }]);
  const none = await settings('#extensions');
  assert.equal(await none.textContent('#exts'), 'No extensions yet.');
});

test('extensions: the notice that this build cannot run them shows unless the state says it can', async () => {
  const shown = (p) => p.$eval('#extoff', (e) => getComputedStyle(e).display !== 'none');
  for (const [services, want] of [[undefined, true], [null, true], [{}, true], [{ extensions: 'yes' }, true], [{ extensions: true }, false]]) {
    const p = await settings('#extensions', { state: { services } });
    assert.equal(await shown(p), want, JSON.stringify(services));
    if (want) assert.equal(await p.textContent('#extoff'), 'This version of Tovra cannot run extensions.Folders you add are remembered, but their extensions stay off.');
    await p.closeAll();
  }
});

test('each subsystem this build lacks takes its controls away and says so; with all of them nothing is off', async () => {
  // Every gated switch on and every gated control given a value, so a control
  // that should read "off" or "never" shows it.
  const on = { clear_on_exit: true, auto_update: true, update_on_start: true, sleep_minimized: true, low_priority: true, eco_mode: true,
    auto_pressure: true, game_mode: true, cpu_cap: 50, ram_cap_mb: 1500, sleep_after_s: 60, unload_after_min: 30, installed: false,
    importable: ['brave'], update: { state: 'ready', version: '0.8.0', notes: '', error: '', checked: 0 } };
  const probe = (p) => p.evaluate(() => {
    const shown = (e) => getComputedStyle(e).display !== 'none';
    return {
      disabled: Array.from(document.querySelectorAll('input,select,button')).filter((e) => e.disabled)
        .map((e) => e.id || e.dataset.b || e.name + ':' + e.value),
      checkedOff: Array.from(document.querySelectorAll('[data-b]:disabled')).filter((e) => e.checked).map((e) => e.dataset.b),
      hidden: ['usage', 'stat', 'ucheck', 'uinst', 'iapp', 'udef', 'updc', 'impblock'].filter((id) => !shown(document.getElementById(id))),
      notes: ['govna', 'limna', 'monna', 'coena', 'extoff'].filter((id) => shown(document.getElementById(id))).map((id) => document.getElementById(id).textContent),
      values: ['sleep', 'unload', 'ram', 'cpu'].map((id) => document.getElementById(id).value),
      upd: document.getElementById('upd').textContent,
    };
  });
  const SLEEP = ['preset:saver', 'preset:balanced', 'preset:performance', 'sleep', 'unload', 'sleep_minimized'];
  const LIMITS = ['ram', 'cpu', 'low_priority', 'eco_mode', 'auto_pressure', 'game_mode'];
  const GOV = 'Tab sleeping does not work in this version of Tovra yet.';
  const LIM = 'Limits and the automatic settings below do not work in this version of Tovra yet.';
  const MON = 'Memory and CPU use are not measured in this version of Tovra.';
  const NA = 'Not available in this version of Tovra yet.';
  const EXT = 'This version of Tovra cannot run extensions.Folders you add are remembered, but their extensions stay off.';
  const READY = 'Version 0.8.0 is ready. Restart Tovra to use it.';
  const UNA = 'Updates are not available in this version of Tovra.';
  const KEPT = ['60', '30', '1500', '50'];
  const want = (o) => Object.assign({ disabled: [], checkedOff: [], hidden: [], notes: [], values: KEPT, upd: READY }, o);
  const cases = [
    ['all', want({})],
    ['governor', want({ disabled: [...SLEEP, ...LIMITS], notes: [GOV, LIM], values: ['-1', '0', '0', '100'] })],
    ['monitor', want({ disabled: LIMITS, hidden: ['usage', 'stat'], notes: [LIM, MON], values: ['60', '30', '0', '100'] })],
    ['updater', want({ disabled: ['auto_update', 'update_on_start'], hidden: ['ucheck', 'uinst', 'updc'], upd: UNA })],
    ['install', want({ hidden: ['iapp'] })],
    ['default_browser', want({ hidden: ['udef'] })],
    ['wipe', want({ disabled: ['clear_on_exit'], notes: [NA] })],
    ['import', want({ hidden: ['impblock'] })],
    ['extensions', want({ notes: [EXT] })],
    // A missing services object means none of them.
    ['none', want({ disabled: ['clear_on_exit', ...SLEEP, ...LIMITS, 'auto_update', 'update_on_start'],
      hidden: ['usage', 'stat', 'ucheck', 'uinst', 'iapp', 'udef', 'updc', 'impblock'], notes: [GOV, LIM, MON, NA, EXT], values: ['-1', '0', '0', '100'], upd: UNA })],
  ];
  for (const [off, expect] of cases) {
    const services = off === 'none' ? undefined : Object.fromEntries(F.SERVICES.map((k) => [k, k !== off]));
    const p = await settings('#performance', { state: Object.assign({ services }, on) });
    assert.deepEqual(await probe(p), expect, off);
    assert.deepEqual(p.errors, [], off);
    await p.closeAll();
  }
});

test('a copy the package manager installed: its updates come from there, nothing to install, the default still offered', async () => {
  const services = Object.fromEntries(F.SERVICES.map((k) => [k, k !== 'updater' && k !== 'install']));
  const state = { services, installed: true, importable: ['chromium', 'firefox'],
    update: { state: 'system', version: '', notes: '', error: '', checked: 0 } };
  const p = await settings('#about', { state });
  const shown = (id) => p.$eval('#' + id, (e) => getComputedStyle(e).display !== 'none');
  assert.equal(await p.textContent('#upd'), 'Tovra was installed by your system\'s package manager, and its updates come from there.');
  for (const id of ['ucheck', 'uinst', 'updc', 'iapp']) assert.equal(await shown(id), false, id);
  assert.equal(await shown('udef'), true);
  assert.deepEqual(await p.$$eval('#imps button', (b) => b.map((e) => e.textContent)), ['Chromium', 'Firefox']);
  assert.deepEqual(p.errors, []);
  await p.closeAll();
});

test('about: version, update line by state, buttons by state', async () => {
  const U = (state, extra = {}) => Object.assign({ state, version: '0.8.0', notes: '', error: '', checked: 0 }, extra);
  const cases = [
    [U('idle'), 'Not checked yet.', false, false],
    [U(''), 'Not checked yet.', false, false],
    [U('checking'), 'Checking…', true, false],
    [U('current'), 'You have the latest version.', false, false],
    [U('downloading'), 'Downloading version 0.8.0…', true, false],
    [U('ready', { notes: 'Faster.' }), 'Version 0.8.0 is ready. Restart Tovra to use it.  Faster.', false, true],
    [U('error', { error: 'bad signature' }), 'Could not update: bad signature', false, false],
  ];
  for (const [update, line, disabled, restart] of cases) {
    const p = await settings('#about', { state: { update } });
    assert.deepEqual(await p.evaluate(() => [document.getElementById('upd').textContent, document.getElementById('ucheck').disabled,
      getComputedStyle(document.getElementById('uinst')).display !== 'none']), [line, disabled, restart], update.state);
    assert.equal(await p.$eval('#upd', (u) => u.classList.contains('err')), update.state === 'error');
    await p.closeAll();
  }
  const p = await settings('?counted#about', { clock: true, state: { installed: true, version: '0.7.7' } });
  assert.equal(await p.textContent('#ver'), 'Tovra 0.7.7 (beta)');
  assert.equal(await p.textContent('#ddir'), '/home/user/.local/share/tovra');
  assert.equal(await p.$eval('#iapp', (b) => getComputedStyle(b).display), 'none');
  await p.click('#ucheck');
  assert.equal(await p.textContent('#upd'), 'Checking…');
  const polls = statePolls(p);
  env.server.data['/state'] = F.state({ update: U('current') });
  await p.clock.runFor(799);
  assert.equal(statePolls(p), polls);
  await p.clock.runFor(1);
  await p.waitForFunction(() => document.getElementById('upd').textContent === 'You have the latest version.');
  assert.equal(statePolls(p), polls + 1, 'one poll, 800 ms after the check');
  // The default-browser action reloads the state to show whether it took.
  await p.click('#udef');
  assert.deepEqual(await p.msgs(), [{ t: 'update_check' }, { t: 'default_browser' }]);
  env.server.data['/state'] = F.state({ update: U('current'), is_default: true });
  await p.clock.runFor(800);
  await p.waitForFunction(() => getComputedStyle(document.getElementById('isdef')).display !== 'none');
  assert.equal(statePolls(p), polls + 2);
});

test('about: the default-browser button gives way to a line once Tovra is the default', async () => {
  for (const [isDefault, lang, button, line] of [[true, 'en', false, 'Tovra is your default browser.'], [false, 'en', true, null],
    ['yes', 'en', true, null], [true, 'nb', false, 'Tovra er standard nettleser.']]) {
    const p = await settings('#about', { state: { is_default: isDefault, lang } });
    assert.deepEqual(await p.evaluate(() => {
      const shown = (id) => getComputedStyle(document.getElementById(id)).display !== 'none';
      return [shown('udef'), shown('isdef') ? document.getElementById('isdef').textContent : null];
    }), [button, line], JSON.stringify(isDefault) + ' ' + lang);
    await p.closeAll();
  }
});

test('about: an install or default-browser change that did not happen says so', async () => {
  for (const lang of ['en', 'nb']) {
    const p = await settings('#about', { clock: true, state: { lang } });
    await p.click('#udef');
    await p.clock.runFor(800);  // the state still says another browser is the default
    await p.waitForFunction(() => document.getElementById('amsg').textContent !== '');
    assert.equal(await p.textContent('#amsg'), lang === 'en' ? 'Tovra is still not the default browser: the system did not accept the change.'
      : 'Tovra er fortsatt ikke standard nettleser: systemet godtok ikke endringen.');
    // A successful install ends the browser; a page still here after 3 s tells of a failure.
    await p.click('#iapp');
    assert.equal(await p.textContent('#amsg'), '');
    await p.clock.runFor(2999);
    assert.equal(await p.textContent('#amsg'), '');
    await p.clock.runFor(1);
    assert.equal(await p.textContent('#amsg'), lang === 'en' ? 'Tovra could not install itself.' : 'Tovra kunne ikke installere seg selv.');
    assert.deepEqual((await p.msgs()).map((m) => m.t), ['default_browser', 'install']);
    await p.closeAll();
  }
});

test('below 700 px the navigation column shows no texts', async () => {
  const p = await settings('#general', { width: 640 });
  assert.deepEqual(await p.evaluate(() => [document.querySelector('nav').getBoundingClientRect().width,
    getComputedStyle(document.querySelector('nav a span')).display, getComputedStyle(document.querySelector('.mark')).display]), [64, 'none', 'none']);
  const wide = await settings('#general', { width: 1280 });
  assert.equal(await wide.evaluate(() => document.querySelector('nav').getBoundingClientRect().width), 230);
});
