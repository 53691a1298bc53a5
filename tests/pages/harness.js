// Shared set-up for the page tests: the compiled documents served from a
// loopback server with fixture JSON, Debian's chromium driven by
// playwright-core, and window.ipc replaced by a recorder.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const http = require('node:http');
const { execFileSync } = require('node:child_process');

let chromium;
try {
  ({ chromium } = require('playwright-core'));
} catch (e) {
  throw new Error('playwright-core is missing: run scripts/setup.sh (npm install in tests/pages)');
}

// The build splices each "/* @name */" line with the part file of that name
// (shared scripts, and the style, strings and sections of the big documents);
// reading the sources by hand does the same.
const PAGES_SRC = path.join(__dirname, '..', '..', 'src', 'ui', 'pages');
function withSnippets(text) {
  const files = fs.readdirSync(PAGES_SRC);
  return text.replace(/\/\* @([A-Za-z0-9_]+) \*\/\n/g, (marker, name) => {
    const file = files.find((f) => path.parse(f).name === name);
    if (!file) throw new Error('no part file for ' + marker.trim());
    return fs.readFileSync(path.join(PAGES_SRC, file), 'utf8');
  });
}

// The documents exactly as the program holds them, written out by the dump
// tool; without it (a manual run) the source files are used.
function loadDocs() {
  const names = ['toolbar.html', 'panel.html', 'settings.html', 'library.html', 'newtab.html', 'notsecure.html', 'keys.js', 'passwords.js'];
  let dir = PAGES_SRC;
  if (process.env.TOVRA_PAGES_DUMP) {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tovra-pages-'));
    execFileSync(process.env.TOVRA_PAGES_DUMP, [dir]);
    const tmp = dir;
    process.on('exit', () => fs.rmSync(tmp, { recursive: true, force: true }));
  }
  const docs = {};
  for (const n of names) {
    const text = fs.readFileSync(path.join(dir, n), 'utf8');
    docs[n] = process.env.TOVRA_PAGES_DUMP ? text : withSnippets(text);
  }
  return docs;
}
const DOCS = loadDocs();

// The internal origin's routes, as the page server answers them; `data`
// holds the JSON documents a test wants served.
function startServer() {
  const data = { '/state': {}, '/data/newtab': {}, '/data/library': {} };
  const hits = [];
  const referers = [];  // beside hits: the page each request came from
  const server = http.createServer((req, res) => {
    const p = (req.url || '/').split('?')[0];
    hits.push(req.url);
    referers.push(req.headers.referer || '');
    let body, type = 'text/html; charset=utf-8';
    if (p in data) {
      if (data[p] === null) { res.writeHead(500); res.end(); return; }
      body = JSON.stringify(data[p]);
      type = 'application/json';
    } else if (p === '/panel') body = DOCS['panel.html'];
    else if (p === '/newtab') body = DOCS['newtab.html'];
    else if (p === '/secure') body = DOCS['notsecure.html'];
    else if (p === '/library') body = DOCS['library.html'];
    else if (p === '/__toolbar') body = DOCS['toolbar.html'];
    else if (p === '/__blank') body = '<!doctype html><html><body><p>web page</p></body></html>';
    else if (p === '/__icon.png') {  // a site's icon: one orange pixel
      res.writeHead(200, { 'Content-Type': 'image/png' });
      res.end(Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64'));
      return;
    }
    else body = DOCS['settings.html'];
    res.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store' });
    res.end(body);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const base = `http://127.0.0.1:${server.address().port}`;
      resolve({ base, data, hits, referers, close: () => new Promise((r) => server.close(r)) });
    });
  });
}

const CHROME_ARGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

async function launch() {
  // playwright gives every launch a fresh, temporary --user-data-dir.
  return chromium.launch({ executablePath: process.env.TOVRA_CHROMIUM || '/usr/bin/chromium', args: CHROME_ARGS });
}

// One environment per test file: a browser and a server.
async function setup() {
  const [browser, server] = await Promise.all([launch(), startServer()]);
  return {
    browser, server,
    // A page with the recorder in place. opts: locale, scheme, width, height, side, init, clock.
    async page(opts = {}) {
      const ctx = await browser.newContext({
        locale: opts.locale || 'en-US',
        colorScheme: opts.scheme || 'light',
        viewport: { width: opts.width || 1280, height: opts.height || 800 },
        timezoneId: opts.tz || 'Europe/Oslo',
      });
      await ctx.addInitScript((side) => {
        window.__msgs = [];
        window.ipc = { postMessage: (m) => window.__msgs.push(m) };
        if (side) window.__side = 1;
      }, !!opts.side);
      if (opts.init) await ctx.addInitScript(opts.init);
      const page = await ctx.newPage();
      // A fake clock makes debounces and delays exact: tests move time on.
      if (opts.clock) {
        const t0 = Date.now();
        await page.clock.install({ time: t0 });
        await page.clock.pauseAt(t0 + 1000);
      }
      const errors = [];
      page.on('pageerror', (e) => errors.push(String(e)));
      page.errors = errors;
      // Every message the page posted, parsed when it is JSON.
      page.msgs = async () => (await page.evaluate(() => window.__msgs)).map((m) => {
        try { return JSON.parse(m); } catch (e) { return m; }
      });
      page.clearMsgs = () => page.evaluate(() => { window.__msgs.length = 0; });
      page.closeAll = () => ctx.close();
      return page;
    },
    async close() { await browser.close(); await server.close(); },
  };
}

// The source files themselves, to compare with what the program embeds.
function sourceDocs() {
  const dir = PAGES_SRC;
  const out = {};
  for (const n of Object.keys(DOCS)) out[n] = withSnippets(fs.readFileSync(path.join(dir, n), 'utf8'));
  return out;
}

module.exports = { setup, DOCS, sourceDocs, compiled: !!process.env.TOVRA_PAGES_DUMP };
