'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, DOCS, sourceDocs, compiled } = require('./harness');
const F = require('./fixtures');

const PAGES = ['toolbar.html', 'panel.html', 'settings.html', 'library.html', 'newtab.html', 'notsecure.html'];

test('the program embeds the documents byte for byte', { skip: !compiled && 'run through CTest to check the compiled copies' }, () => {
  const src = sourceDocs();
  for (const n of Object.keys(src)) assert.ok(DOCS[n] === src[n], `${n} differs from its source file`);
});

test('every document is complete, self-contained and splice-ready', () => {
  for (const name of PAGES) {
    const d = DOCS[name];
    assert.ok(d.startsWith('<!doctype html>'), name);
    assert.equal(d.split('</head>').length, 2, `${name}: exactly one </head>`);
    const head = d.slice(0, d.indexOf('</head>'));
    assert.match(head, /<style[^>]*>\s*:root\{[^}]*--acc:#d4480f/, `${name}: accent declared in :root`);
    assert.match(head, /prefers-color-scheme:dark\)\{:root\{[^}]*--acc:#ff7a3d/, `${name}: dark accent`);
    assert.doesNotMatch(d, /<(link|iframe|object|embed)\b|<script[^>]+src=|@import|url\(\s*['"]?(https?:)?\/\//i, `${name}: no external resources`);
    assert.doesNotMatch(d, /\binnerHTML\s*=(?!\s*markup\b)|outerHTML|insertAdjacentHTML|document\.write/, `${name}: outside text never goes in as markup`);
  }
});

// Both string tables: same keys in the same order, the sizes fixed for each page.
const ORDER = {
  'panel.html': 'on off t1 l1 l2 t2 d2 t3 d3 t4 d4 note sset internal nolists nolists_d new priv reopen fs bar tm_reload dl_t dl_all dl_none dl_going dl_done dl_failed dl_show dl_cancel dl_cancelled dl_of dl_blocked dl_pause dl_resume dl_paused dl_retry dl_remove dl_open dl_rate dl_left ts_ph ts_none ts_zz ts_off tm_dup tm_pin tm_unpin tm_mute tm_unmute tm_close gx_ph gx_new gx_un gx_cl tm_g0 tm_cg tm_gt tm_others tm_right bm_added bm_edit bm_name bm_folder bm_bar bm_remove bm_done bm_newtab bm_private bm_editi bm_openf bm_delf bm_emptyf sch sch_e go bm bm2 bms hist dl zoom find print set upd fph fcount fnone pb_t pb_note pb_open pb_allow cx_newtab cx_private cx_bmlink cx_copylink cx_savelink cx_openimg cx_saveimg cx_copyimg cx_copyimgurl cx_copy cx_cut cx_paste cx_undo cx_redo cx_selall cx_search cx_back cx_fwd cx_reload cx_savepage cx_print cx_source pm_ask pm_notifications pm_pointer pm_screen pm_other pm_note pm_allow pm_block pw_save pw_update pw_nouser pw_yes pw_yes_up pw_never pw_later',
  'settings.html': 'title n_general n_shields n_perf n_exts n_about appearance theme theme_auto theme_light theme_dark theme_d lang lang_auto startup newtab nt_tovra nt_home home restore vtabs vtabs_d bbar bbar_d search_h search en_h en_d en_name en_kw en_url en_add en_bad_name en_bad_kw en_taken en_bad_url homebtn defaults ads strip strip_d fpp fpp_d coe coe_d cbd cbd_d cbd_h cbd_c cbd_k cbd_dl cbd_hour cbd_day cbd_week cbd_all cbd_go cbd_ok c3p c3p_d gpc gpc_d imp_h imp imp_d imp_done imp_none ads_d https https_d perm sites sites_d no_sites s_off s_scripts s_popups data hist hist_d open saver saver_d balanced balanced_d performance performance_d custom u_mem u_cpu u_tabs awake asleep off procs of ram ram_d none cpu cpu_d nocap nojob sleep sleep_d now s30 m1 m5 m10 m30 never unload unload_d u10 u30 u60 u240 prio prio_d prio_held eco eco_d auto pressure pressure_d game game_d mini mini_d nosound st_pc st_game exts noext remove addext addext_d choose extoff extoff_d rmnote accent u_default u_install_app u_is_default u_def_fail u_inst_fail u_check u_install u_onstart u_onstart_d u_auto u_auto_d u_idle u_checking u_current u_downloading u_ready u_error a_what a_p1 a_p2 a_p3 na u_na u_system gov_na lim_na mon_na g_sleep g_limits nostate n_pw pw_na pw_search pw_del_all pw_del_all_q pw_cancel pw_show pw_hide pw_del pw_nouser pw_used pw_unused pw_none pw_nomatch pw_io pw_exp pw_exp_d pw_exp_b pw_imp pw_imp_d pw_imp_b pw_exp_one pw_exp_done pw_exp_fail pw_imp_one pw_imp_done pw_imp_none pw_imp_bad pw_imp_read pw_never pw_never_none pw_ask cbd_pw coe_pw coe_pw_d',
  'toolbar.html': 'back fwd rel addr sh cfg add updready tabsearch close nt zz off set lib ins star priv privtab nobm grp grpclick nosave zoom dl home pbsign',
  'library.html': 'history bookmarks downloads search clear clear2 clearD none_h none_b bm_top bm_newf bm_rename bm_items bm_item1 bm_emptyf none_d today yesterday del show done failed cancelled blocked going cancel of nomatch pause resume paused retry rm open rate left',
  'notsecure.html': 't p1 p2 back go why w2',
  'newtab.html': 'ph l1 l2 l3 wt wp imp def inst wx done wait def_fail inst_fail th bh note pt pp',
};
const SIZES = { 'toolbar.html': 27, 'settings.html': 207, 'panel.html': 130, 'library.html': 36, 'notsecure.html': 7, 'newtab.html': 19 };

let env;
before(async () => { env = await setup(); });
after(async () => { await env.close(); });

test('string tables: both languages, same keys in order, the fixed sizes, placeholders kept', async () => {
  const p = await env.page();
  for (const name of PAGES) {
    await p.setContent(DOCS[name]);
    const T = await p.evaluate(() => T);
    const en = Object.keys(T.en), nb = Object.keys(T.nb);
    assert.deepEqual(Object.keys(T), ['en', 'nb'], name);
    assert.deepEqual(en, ORDER[name].split(' '), `${name}: English keys`);
    assert.deepEqual(nb, en, `${name}: Norwegian keys`);
    assert.equal(en.length, SIZES[name], name);
    for (const k of en) {
      assert.equal(typeof T.en[k], 'string');
      assert.ok(T.nb[k].length > 0 && T.en[k].length > 0, `${name}.${k} is empty`);
      for (const ph of ['{n}', '{v}', '{a}', '{b}', '{kb}', '{i}', '{e}', '{s}']) assert.equal(T.en[k].includes(ph), T.nb[k].includes(ph), `${name}.${k} ${ph}`);
    }
  }
});

test('pages reach only their own origin and raise no script errors, in both themes', async () => {
  const now = Math.floor(Date.now() / 1000);
  env.server.data['/state'] = F.state();
  env.server.data['/data/library'] = F.library(now);
  env.server.data['/data/newtab'] = F.newtab();
  const urls = ['/settings', '/settings#performance', '/library#history', '/library#downloads', '/newtab', '/newtab#private', '/secure?u=http%3A%2F%2Fa.example%2F',
    ...['menu', 'shields&host=a.example&n=3', 'tabmenu&id=1', 'group&n=1', 'tabsearch&d=%5B%5D', 'downloads', 'find', 'suggest&d=%5B%5D', 'perm&n=1&site=a.example&p=notifications', 'ctx&l=1&i=1&s=word&en=DuckDuckGo', 'ctx&b=1', 'popups&d=%5B%22https%3A%2F%2Fa.example%2Fp%22%5D', 'pwsave&n=1&site=a.example&up=0'].map((k) => '/panel?k=' + k)];
  for (const scheme of ['light', 'dark']) {
    const p = await env.page({ scheme });
    const foreign = [];
    p.on('request', (r) => { if (!r.url().startsWith(env.server.base)) foreign.push(r.url()); });
    for (const u of urls) {
      await p.goto(env.server.base + u);
      await p.waitForLoadState('networkidle');
    }
    await p.goto(env.server.base + '/__toolbar');
    await p.evaluate((s) => setState(s), F.snapshot({ bar: true, bms: [{ url: 'https://x.example/', title: 'x' }] }));
    assert.deepEqual(foreign, [], scheme);
    assert.deepEqual(p.errors, [], scheme);
    const bg = await p.evaluate(() => getComputedStyle(document.body).backgroundColor);
    assert.equal(bg, scheme === 'dark' ? 'rgb(27, 27, 29)' : 'rgb(233, 232, 230)');
    await p.closeAll();
  }
});
