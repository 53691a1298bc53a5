'use strict';
// The Passwords section of the settings page: the list without passwords,
// one shown on request, search, deleting, export and import answers, the
// never-save sites, and the wipe choices that stay off unless ticked.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup } = require('./harness');
const F = require('./fixtures');

let env;
before(async () => { env = await setup(); });
after(async () => { await env.close(); });

async function section(opts = {}) {
  env.server.data['/state'] = F.state(opts.state || {});
  env.server.data['/data/passwords'] = F.passwords(opts.pw || {});
  const p = await env.page(Object.assign({ width: 1280, height: 900 }, opts));
  await p.goto(env.server.base + '/settings' + (opts.hash || '#passwords'));
  await p.waitForFunction(() => document.querySelector('[data-t=n_pw]').textContent !== '' && typeof P === 'object' && P !== null);
  return p;
}
const rows = (p) => p.$$eval('#pwlist .r.pw', (rs) => rs.map((r) => [r.querySelector('.site').textContent,
  r.querySelector('.d').textContent.split(' · ')[0], r.querySelector('.pwv').textContent, r.querySelectorAll('button')[0].textContent]));
const pwMsgs = async (p) => (await p.msgs()).filter((m) => typeof m.t === 'string' && m.t.startsWith('pw_'));

test('the list shows sites and user names, and a password only after Show, until hidden or left', async () => {
  const p = await section();
  assert.deepEqual(await rows(p), [
    ['https://accounts.example.com', 'ada@example.com', '••••••••', 'Show'],
    ['https://accounts.example.com', 'bob', '••••••••', 'Show'],
    ['https://shop.example.org:8443', '(no user name)', '••••••••', 'Show'],
  ]);
  assert.match(await p.$eval('#pwlist .r.pw:nth-child(2) .d', (d) => d.textContent), /Not used yet/);
  await p.click('#pwlist .r.pw:nth-child(2) button:nth-of-type(1)');
  assert.deepEqual(await pwMsgs(p), [{ t: 'pw_show', o: 'https://accounts.example.com', u: 'bob' }]);
  assert.equal((await rows(p))[1][2], '••••••••', 'nothing is shown before the program answers');
  // The program's answer goes to the row it names, and only there.
  await p.evaluate(() => pwReply({ k: 'show', o: 'https://accounts.example.com', u: 'bob', p: 'hunter2, "x"' }));
  assert.deepEqual((await rows(p)).map((r) => r[2]), ['••••••••', 'hunter2, "x"', '••••••••']);
  assert.equal((await rows(p))[1][3], 'Hide');
  await p.click('#pwlist .r.pw:nth-child(2) button:nth-of-type(1)');
  assert.deepEqual((await rows(p)).map((r) => r[2]), ['••••••••', '••••••••', '••••••••']);
  assert.equal((await pwMsgs(p)).length, 1, 'hiding asks nothing');

  await p.evaluate(() => pwReply({ k: 'show', o: 'https://accounts.example.com', u: 'bob', p: 'hunter2' }));
  await p.evaluate(() => { location.hash = '#general'; });
  await p.waitForFunction(() => document.getElementById('general').classList.contains('cur'));
  await p.evaluate(() => { location.hash = '#passwords'; });
  await p.waitForFunction(() => document.getElementById('passwords').classList.contains('cur'));
  assert.equal(await p.evaluate(() => document.body.innerHTML.includes('hunter2')), false, 'leaving the section forgets it');
  assert.deepEqual(p.errors, []);
  await p.closeAll();
});

test('search filters by site and by user name', async () => {
  const p = await section();
  const sites = async (q) => { await p.fill('#pwq', q); return (await rows(p)).map((r) => r[0] + ' ' + r[1]); };
  assert.deepEqual(await sites('BOB'), ['https://accounts.example.com bob']);
  assert.deepEqual(await sites('shop.example'), ['https://shop.example.org:8443 (no user name)']);
  assert.equal((await sites('accounts')).length, 2);
  assert.deepEqual(await sites('nothing-like-it'), []);
  assert.equal(await p.$eval('#pwlist', (b) => b.textContent), 'No saved password matches.');
  await p.closeAll();
});

test('delete sends the row\'s identity; delete all asks in the page first', async () => {
  const p = await section();
  await p.click('#pwlist .r.pw:nth-child(1) button:nth-of-type(2)');
  assert.deepEqual(await pwMsgs(p), [{ t: 'pw_del', o: 'https://accounts.example.com', u: 'ada@example.com' }]);
  await p.clearMsgs();
  assert.equal(await p.isVisible('#pwconf'), false);
  await p.click('#pwall');
  assert.equal(await p.isVisible('#pwconf'), true);
  assert.equal(await p.$eval('#pwconft', (t) => t.textContent), 'Delete all 3 saved passwords? This cannot be undone.');
  await p.click('#pwno');
  assert.equal(await p.isVisible('#pwconf'), false);
  assert.deepEqual(await pwMsgs(p), [], 'cancelled: nothing sent');
  await p.click('#pwall');
  await p.click('#pwyes');
  assert.deepEqual(await pwMsgs(p), [{ t: 'pw_clear' }]);
  await p.click('#pwnever .r button');
  assert.deepEqual((await pwMsgs(p)).pop(), { t: 'pw_ask', o: 'https://bank.example.net' });
  await p.closeAll();
});

test('export and import say what happened, in the page\'s language', async () => {
  const cases = [
    ['en', { k: 'export', n: 3 }, '3 passwords exported.'],
    ['en', { k: 'export', n: 1 }, '1 password exported.'],
    ['en', { k: 'export', err: 'write' }, 'The passwords could not be written to that file. Choose another place.'],
    ['en', { k: 'import', n: 2, of: 3 }, '2 passwords imported.'],
    ['en', { k: 'import', n: 0, of: 3 }, 'No new passwords in that file.'],
    ['en', { k: 'import', err: 'format' }, 'That file is not a passwords CSV: it needs a header row with url, username and password. Nothing was imported.'],
    ['en', { k: 'import', err: 'read' }, 'That file could not be read. Nothing was imported.'],
    ['nb', { k: 'import', n: 5, of: 5 }, '5 passord importert.'],
    ['nb', { k: 'export', err: 'write' }, 'Passordene kunne ikke skrives til den filen. Velg et annet sted.'],
  ];
  const pages = {};
  for (const [lang, reply, text] of cases) {
    const p = pages[lang] || (pages[lang] = await section({ state: { lang } }));
    await p.evaluate((r) => pwReply(r), reply);
    assert.equal(await p.$eval('#pwmsg', (m) => m.textContent), text, JSON.stringify(reply));
  }
  const p = pages.en;
  await p.clearMsgs();
  await p.click('#pwexp');
  await p.click('#pwimp');
  assert.deepEqual(await pwMsgs(p), [{ t: 'pw_export' }, { t: 'pw_import' }]);
  assert.equal(await p.$eval('#pwmsg', (m) => m.textContent), '', 'a new request clears the last answer');
  for (const q of Object.values(pages)) await q.closeAll();
});

test('without a key the section says so and offers nothing; the wipe choices follow', async () => {
  const off = await section({ pw: { can: false, logins: [], never: [] } });
  assert.equal(await off.isVisible('#pwna'), true);
  assert.equal(await off.isVisible('#pwon'), false);
  assert.equal(await off.$$eval('#passwords button', (b) => b.filter((x) => x.offsetParent !== null).length), 0);
  await off.evaluate(() => { location.hash = '#shields'; });
  await off.waitForFunction(() => document.getElementById('shields').classList.contains('cur'));
  assert.equal(await off.isVisible('#coepw'), false);
  assert.equal(await off.isVisible('#cbdpw'), false);

  const none = await section({ pw: { logins: [] } });
  assert.equal(await none.$eval('#pwlist', (b) => b.textContent), 'No saved passwords. Tovra offers to save one when you sign in to a site.');
  assert.equal(await none.isVisible('#pwall'), false, 'nothing to delete');
  assert.equal(await none.isVisible('#pwexpr'), false, 'nothing to export');
  assert.equal(await none.isVisible('#pwimp'), true);

  const on = await section({ hash: '#shields' });
  assert.equal(await on.isVisible('#coepw'), true);
  assert.equal(await on.$eval('[data-b=clear_passwords_on_exit]', (s) => s.checked), false);
  await on.clearMsgs();
  await on.click('[data-b=clear_passwords_on_exit]');
  assert.deepEqual((await on.msgs()).filter((m) => m.t === 'set'), [{ t: 'set', k: 'clear_passwords_on_exit', v: true }]);
  await on.click('[data-cbd=passwords]');
  await on.click('#cbdgo');
  assert.deepEqual((await on.msgs()).filter((m) => m.t === 'clear_data').pop().what, ['history', 'cookies', 'cache', 'passwords']);
  for (const q of [off, none, on]) await q.closeAll();
});
