'use strict';
// The saved-password script in web pages, run in Chromium over fixture
// forms. A loopback server stands in for the program: it records every ask
// (query and headers) and answers from a table of saved entries.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const { setup, DOCS } = require('./harness');

let env, server, port;
const asks = [];           // {host, query, user, pass}
let saved = {};            // user name -> password, for every origin

function script() { return DOCS['passwords.js'].replace('__KEY__', 'k3y').replace('__BASE__', '/__pw'); }
const pages = {};
function page(body) {
  return '<!doctype html><html><head><meta charset="utf-8"><script>' + script() + '</script>' +
    '<style>input,button{display:block;margin:6px;width:220px;height:28px}</style></head><body>' + body + '</body></html>';
}

before(async () => {
  env = await setup();
  server = http.createServer((req, res) => {
    const [p, q] = (req.url || '/').split('?');
    if (p === '/__pw') {
      const dec = (h) => (h === undefined ? undefined : decodeURIComponent(h));
      asks.push({ host: req.headers.host, query: q, user: dec(req.headers['x-tovra-user']),
        pass: dec(req.headers['x-tovra-pass']), key: req.headers['x-tovra-key'] });
      let body = '{}';
      if (q === 'k=n') body = JSON.stringify({ names: Object.keys(saved) });
      if (q === 'k=f') {
        const u = dec(req.headers['x-tovra-user']);
        body = u in saved ? JSON.stringify({ u, p: saved[u] }) : '{}';
      }
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(body);
      return;
    }
    if (p === '/api' || p === '/done') { res.writeHead(200, { 'Content-Type': 'text/html' }); res.end('ok'); return; }
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end(pages[p] || page(''));
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  port = server.address().port;
});
after(async () => { await env.close(); await new Promise((r) => server.close(r)); });

async function until(cond, what) {
  for (let i = 0; i < 100 && !cond(); i++) await new Promise((r) => setTimeout(r, 50));
  assert.ok(cond(), what);
}
const sentAsks = () => asks.filter((a) => a.query.startsWith('k=s'));
async function open(path, body) {
  pages[path] = page(body);
  asks.length = 0;
  const p = await env.page();
  await p.goto(`http://127.0.0.1:${port}${path}`);
  return p;
}

test('a sent form tells which user name and password it carried', async () => {
  // [why, the form, the fields to type into in order, the login told, or null]
  const cases = [
    ['a plain login', '<form action="/done"><input id=a><input id=b type=password><button id=go>Go</button></form>',
      { a: 'ann', b: 'pw1' }, { u: 'ann', p: 'pw1' }],
    ['the field marked for the user name, not the text field next to the password',
      '<form action="/done"><input id=a autocomplete=username><input id=x placeholder=code><input id=b type=password><button id=go>Go</button></form>',
      { a: 'ann', x: '1234', b: 'pw1' }, { u: 'ann', p: 'pw1' }],
    ['a field for one-time codes is no user name',
      '<form action="/done"><input id=a type=email><input id=x autocomplete=one-time-code><input id=b type=password><button id=go>Go</button></form>',
      { a: 'ann@x.test', x: '999', b: 'pw1' }, { u: 'ann@x.test', p: 'pw1' }],
    ['a sign-up gives the password typed twice',
      '<form action="/done"><input id=a><input id=b type=password><input id=c type=password><button id=go>Go</button></form>',
      { a: 'ann', b: 'new1', c: 'new1' }, { u: 'ann', p: 'new1' }],
    ['a change gives the new password, by its mark',
      '<form action="/done"><input id=a autocomplete=username><input id=b type=password autocomplete=current-password><input id=c type=password autocomplete=new-password><input id=d type=password autocomplete=new-password><button id=go>Go</button></form>',
      { a: 'ann', b: 'old', c: 'new2', d: 'new2' }, { u: 'ann', p: 'new2' }],
    ['a change without marks: old, then the new one twice',
      '<form action="/done"><input id=a><input id=b type=password><input id=c type=password><input id=d type=password><button id=go>Go</button></form>',
      { a: 'ann', b: 'old', c: 'new3', d: 'new3' }, { u: 'ann', p: 'new3' }],
    ['a password alone', '<form action="/done"><input id=b type=password><button id=go>Go</button></form>',
      { b: 'pin' }, { u: '', p: 'pin' }],
    ['an empty password tells nothing', '<form action="/done"><input id=a><input id=b type=password><button id=go>Go</button></form>',
      { a: 'ann' }, null],
    ['a password the page hid tells nothing',
      '<form action="/done"><input id=a><input id=b type=password style="display:none" value="hidden"><button id=go>Go</button></form>',
      { a: 'ann' }, null],
  ];
  for (const [why, form, typed, want] of cases) {
    const p = await open('/f', form);
    for (const [id, text] of Object.entries(typed)) { await p.click('#' + id); await p.keyboard.type(text); }
    await Promise.all([p.waitForURL(/\/done/), p.click('#go')]);
    const told = sentAsks().filter((a) => a.query === 'k=s&d=1');
    if (want === null) assert.equal(sentAsks().length, 0, why);
    else {
      assert.equal(told.length, 1, why + ': ' + JSON.stringify(asks));
      assert.deepEqual({ u: told[0].user, p: told[0].pass }, want, why);
      assert.equal(told[0].key, 'k3y');
      assert.ok(!told[0].query.includes(want.p), 'never in the address');
    }
    await p.closeAll();
  }
});

test('a login a script sends counts when the form goes or a fetch follows, not before', async () => {
  const form = '<div id=box><input id=a><input id=b type=password><button id=go type=button>Go</button></div>';
  for (const [why, handler] of [
    ['the form goes away', "document.getElementById('go').onclick = () => setTimeout(() => document.getElementById('box').remove(), 50);"],
    ['a fetch follows', "document.getElementById('go').onclick = () => setTimeout(() => fetch('/api', {method: 'POST'}), 50);"],
  ]) {
    const p = await open('/s', form + '<script>' + handler + '</script>');
    await p.click('#a'); await p.keyboard.type('ann');
    await p.click('#b'); await p.keyboard.type('pw9');
    assert.equal(sentAsks().length, 0, why + ': nothing before the button');
    await p.click('#go');
    await until(() => sentAsks().length >= 2, why + ': ' + JSON.stringify(asks));
    const s = sentAsks();
    assert.deepEqual(s.map((a) => a.query), ['k=s&d=0', 'k=s&d=1'], why + ': ' + JSON.stringify(asks));
    assert.deepEqual([s[1].user, s[1].pass], ['ann', 'pw9'], why);
    await p.closeAll();
  }
});

const LOGIN = '<form action="/done"><input id=a><input id=b type=password><button id=go>Go</button></form>' +
  '<script>window.seen = []; document.getElementById("b").addEventListener("input", (e) => seen.push([e.isTrusted, document.getElementById("a").value, e.target.value]));</script>';
const values = (p) => p.evaluate(() => [document.getElementById('a').value, document.getElementById('b').value]);

test('one saved login is filled on the first press of the user, never before', async () => {
  saved = { ann: 'pw-ann' };
  const p = await open('/l', LOGIN);
  await p.waitForLoadState('load');
  // The page itself presses: that is no user.
  await p.evaluate(() => {
    for (const t of ['pointerdown', 'keydown']) document.getElementById('a').dispatchEvent(new Event(t, { bubbles: true }));
  });
  await new Promise((r) => setTimeout(r, 200));
  assert.deepEqual(await values(p), ['', '']);
  assert.equal(asks.length, 0, 'nothing is even asked before the user: ' + JSON.stringify(asks));
  await p.click('#a');
  await p.waitForFunction(() => document.getElementById('b').value !== '');
  assert.deepEqual(await values(p), ['ann', 'pw-ann']);
  assert.deepEqual(asks.map((a) => a.query), ['k=n', 'k=f']);
  assert.deepEqual(await p.evaluate(() => window.seen), [[false, 'ann', 'pw-ann']], 'the page hears the fill');
  // Sent as it was filled: told, and the program finds nothing new in it.
  await Promise.all([p.waitForURL(/\/done/), p.click('#go')]);
  assert.deepEqual(sentAsks().map((a) => [a.query, a.user, a.pass]), [['k=s&d=1', 'ann', 'pw-ann']]);
  await p.closeAll();
});

test('a name the user began to type is theirs; a form not on screen is never filled', async () => {
  saved = { ann: 'pw-ann', bo: 'pw-bo' };
  let p = await open('/l', LOGIN);
  await p.click('#a');
  await p.keyboard.type('bo');
  await p.click('#b');
  await p.waitForFunction(() => document.getElementById('b').value !== '');
  assert.deepEqual(await values(p), ['bo', 'pw-bo']);
  await p.closeAll();

  // Out of the window, or too small to see: a page could read what went in.
  for (const style of ['position:absolute;left:-5000px', 'opacity:0', 'width:4px;height:4px;padding:0;border:0']) {
    p = await open('/o', `<form><input id=a><input id=b type=password style="${style}"></form><p id=t>text</p>`);
    await p.click('#t');
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual(asks, [], style);
    await p.closeAll();
  }
  p = await open('/h', '<form><input id=a><input id=b type=password></form><style>form{visibility:hidden}</style><p id=t>text</p>');
  await p.click('#t');
  await new Promise((r) => setTimeout(r, 300));
  assert.deepEqual(asks, [], 'hidden fields are not asked for');
  // Once it shows, the next press fills it.
  await p.evaluate(() => { document.querySelector('form').style.visibility = 'visible'; });
  await p.click('#t');
  await until(() => asks.length > 0, 'asked once on screen');
  await new Promise((r) => setTimeout(r, 200));
  assert.deepEqual(asks.map((a) => a.query), ['k=n'], 'several names: asked, then a choice');
  await p.closeAll();
});

test('a login form a page adds after the user\'s first press is filled as it comes', async () => {
  saved = { ann: 'pw-ann' };
  const p = await open('/spa', '<button id=show>Sign in</button><script>document.getElementById("show").onclick = () =>' +
    ' setTimeout(() => document.body.insertAdjacentHTML("beforeend", "<form><input id=a><input id=b type=password></form>"), 100);</script>');
  await p.click('#show');
  await p.waitForFunction(() => document.getElementById('b') && document.getElementById('b').value !== '');
  assert.deepEqual(await values(p), ['ann', 'pw-ann']);
  await p.closeAll();
});

test('several saved logins: a small list under the field, and the one picked is filled', async () => {
  saved = { ann: 'pw-ann', bo: 'pw-bo' };
  const p = await open('/l', LOGIN);
  await p.click('#a');
  // The list is a box the page sees, with nothing in it the page can read.
  await p.waitForFunction(() => document.body.lastElementChild.tagName === 'DIV');
  assert.equal(await p.evaluate(() => document.body.lastElementChild.shadowRoot), null);
  assert.ok(!(await p.evaluate(() => document.body.innerText)).includes('ann'));
  await p.screenshot({ path: require('node:path').join(require('node:os').tmpdir(), 'tovra-pw-chooser.png') });
  const box = await p.evaluate(() => {
    const r = document.body.lastElementChild.getBoundingClientRect();
    const f = document.getElementById('a').getBoundingClientRect();
    return { x: r.left, y: r.top, h: r.height, fieldBottom: f.bottom };
  });
  assert.ok(box.y >= box.fieldBottom && box.y < box.fieldBottom + 10, 'under the field');
  // Two rows between 4 px of padding; the second is bo.
  await p.mouse.click(box.x + 30, box.y + 4 + (box.h - 8) * 0.75);
  await p.waitForFunction(() => document.getElementById('b').value !== '');
  assert.deepEqual(await values(p), ['bo', 'pw-bo']);
  assert.deepEqual(asks.filter((a) => a.query === 'k=f').map((a) => a.user), ['bo']);
  await p.closeAll();
});

test('a frame fills only when it is of its page\'s origin', async () => {
  saved = { ann: 'pw-ann' };
  pages['/inner'] = page(LOGIN);
  for (const [why, host, filled] of [['same origin', '127.0.0.1', true], ['another origin', 'localhost', false]]) {
    const p = await open('/outer', `<iframe src="http://${host}:${port}/inner" style="width:400px;height:300px"></iframe>`);
    const frame = await (await p.waitForSelector('iframe')).contentFrame();
    await frame.waitForSelector('#a');
    await frame.click('#a');
    await new Promise((r) => setTimeout(r, 400));
    assert.deepEqual(await values(frame), filled ? ['ann', 'pw-ann'] : ['', ''], why);
    assert.equal(asks.length > 0, filled, why + ': ' + JSON.stringify(asks));
    await p.closeAll();
  }
});
