// Fixture documents shaped like the page server's answers.
'use strict';
const DAY = 86400;
// The subsystems the state document says this build has; every one works in the default state.
const SERVICES = ['governor', 'monitor', 'updater', 'install', 'default_browser', 'wipe', 'import', 'extensions'];

function state(over = {}) {
  return Object.assign({
    search: 'duckduckgo', home: 'https://duckduckgo.com/', lang: 'en', restore_tabs: true,
    https_upgrade: true, block_ads: true, deny_location: true, suspend_tabs: true, preset: 'balanced',
    sleep_after_s: 60, ram_cap_mb: 1500, cpu_cap: 100, low_priority: false, eco_mode: false,
    unload_after_min: 30, auto_pressure: true, game_mode: true, sleep_minimized: true, auto_update: true,
    strip_params: true, send_gpc: true, block_3p_cookies: true, fingerprint: true, clear_on_exit: false,
    bookmarks_bar: false, vertical_tabs: false, update_on_start: true, welcomed: false, share_processes: false,
    extensions: [], shields_off: [], scripts_off: [], allow_media: [], allow_location: [],
    theme: 'auto', accent: '', new_tab: 'tovra',
    usage: { mem: 642, cpu: 3.4, procs: 6, job: true, awake: 3, asleep: 2, off: 1, ram_total: 8192, sys_load: 47, game: false },
    version: '0.7.7', installed: false, blocked_total: 12345, data_dir: '/home/user/.local/share/tovra',
    update: { state: 'idle', version: '', notes: '', error: '', checked: 0 },
    importable: [], imported: 0, filters: { loaded: true },
    services: Object.fromEntries(SERVICES.map((k) => [k, true])),
  }, over);
}

function library(now, over = {}) {
  return Object.assign({
    history: [
      { url: 'https://www.example.com/a', title: 'Example A', t: now - 60, n: 3 },
      { url: 'https://news.example.org/story', title: 'A story', t: now - 3600, n: 1 },
      { url: 'https://www.example.com/a', title: 'Example A', t: now - DAY - 10, n: 3 },
      { url: 'https://docs.example.net/', title: '', t: now - 5 * DAY, n: 2 },
    ],
    bookmarks: [
      { url: 'https://github.com/', title: 'GitHub', t: now - 100 },
      { url: 'https://duckduckgo.com/', title: 'DuckDuckGo', t: now - 200 },
    ],
    downloads: [
      { name: 'report.pdf', url: 'https://files.example.com/report.pdf', path: '/home/u/Downloads/report.pdf', t: now - 30, state: 'done' },
      { name: 'big.iso', url: 'https://mirror.example.org/big.iso', path: '/home/u/Downloads/big.iso', t: now - 20, state: 'downloading' },
      { name: '', url: 'https://x.example.com/broken.zip', path: '', t: now - 10, state: 'failed' },
    ],
    icons: {},
    lang: 'en',
  }, over);
}

function newtab(over = {}) {
  return Object.assign({
    blocked: 12345, kb: 308625, avg_kb: 25, since: 1735689600,
    top: [
      { host: 'example.com', url: 'https://www.example.com/a', n: 12 },
      { host: 'news.example.org', url: 'https://news.example.org/', n: 7 },
      { host: 'github.com', url: 'https://github.com/', n: 5 },
    ],
    bookmarks: [{ url: 'https://duckduckgo.com/', title: 'DuckDuckGo', t: 1 }, { url: 'https://x.example/', title: '', t: 2 }],
    lang: 'en', welcome: true, importable: ['brave', 'chrome'], installed: false,
  }, over);
}

// The saved sign-ins as /data/passwords lists them: never a password.
function passwords(over = {}) {
  return Object.assign({
    can: true, lang: 'en',
    logins: [
      { o: 'https://accounts.example.com', u: 'ada@example.com', used: 1767225600, changed: 1764547200 },
      { o: 'https://accounts.example.com', u: 'bob', used: 0, changed: 1764547200 },
      { o: 'https://shop.example.org:8443', u: '', used: 1767312000, changed: 1767312000 },
    ],
    never: ['https://bank.example.net'],
  }, over);
}

// A toolbar snapshot with one of everything.
function snapshot(over = {}) {
  return Object.assign({
    tabs: [
      { id: 1, title: 'DuckDuckGo', url: 'https://duckduckgo.com/', icon: '', on: false, priv: false, pin: true, grp: 0, mute: false, audio: false, load: false, st: 'awake' },
      { id: 2, title: 'Rust docs', url: 'https://doc.rust-lang.org/', icon: '', on: false, priv: false, pin: false, grp: 2, mute: false, audio: false, load: false, st: 'awake' },
      { id: 3, title: 'Example Domain', url: 'https://www.example.com/path', icon: '', on: true, priv: false, pin: false, grp: 2, mute: false, audio: true, load: false, st: 'awake' },
      { id: 4, title: 'Settings', url: 'http://tovra.localhost/settings', icon: '', on: false, priv: false, pin: false, grp: 0, mute: false, audio: false, load: false, st: 'asleep' },
      { id: 5, title: 'Old news', url: 'http://news.example.org/', icon: '', on: false, priv: false, pin: false, grp: 3, mute: true, audio: false, load: false, st: 'off' },
    ],
    groups: [{ n: 2, name: 'Research', col: false }, { n: 3, name: '', col: false }],
    url: 'https://www.example.com/path', blocked: 0, loading: false, err: false, lang: 'en', priv: false, bm: false,
    shield_off: false, bar: false, vert: false, upd: '', max: false, bms: [], save_error: '',
  }, over);
}

module.exports = { state, library, newtab, passwords, snapshot, DAY, SERVICES };
