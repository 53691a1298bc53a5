// ----- prompts under the address field: a site asks for a permission, or
// a page sent a password the program offers to keep.
// The page brought the prompt up, perhaps right under a click it lured: the
// buttons take no click until it has been on screen a moment.
var PROMPT_GUARD_MS = 500, promptShown = Date.now();
// "<text before> <b>site</b> <text after>" from a text with "{s}".
function promptHead(text, site) {
  var head = el('div', 'pm-h'), parts = text.split('{s}');
  head.append(parts[0], el('b', '', site), parts.slice(1).join(''));
  return head;
}
// The row of answers: [id, text, value, accented] each, sent as {t, n, v}.
function promptButtons(t, n, answers) {
  var btns = el('div', 'pm-b');
  answers.forEach(function (a) {
    var b = el('button', a[3] ? 'pb acc' : 'pb', a[1]);
    b.id = a[0];
    b.addEventListener('click', function () {
      if (Date.now() - promptShown >= PROMPT_GUARD_MS) send({ t: t, n: n, v: a[2] });
    });
    btns.appendChild(b);
  });
  return btns;
}

function drawPerm() {
  var site = P.get('site') || '', what = L['pm_' + (P.get('p') || '')];
  if (typeof what !== 'string') what = L.pm_other;
  $('perm').replaceChildren(promptHead(L.pm_ask, site), el('div', 'pm-w', what), el('div', 'pm-n', L.pm_note),
    promptButtons('perm', num(P.get('n')), [['pmblock', L.pm_block, 'block'], ['pmallow', L.pm_allow, 'allow', true]]));
}

// The user name comes by script (pwUser), never in this document's address.
var PW_USER = null;
function drawPwsave() {
  var up = P.get('up') === '1';
  var user = el('div', 'pw-u' + (PW_USER ? '' : ' none'), PW_USER || L.pw_nouser);
  user.id = 'pwuser';
  $('pwsave').replaceChildren(promptHead(up ? L.pw_update : L.pw_save, P.get('site') || ''), user,
    promptButtons('pwsave', num(P.get('n')), [['pwnever', L.pw_never, 'never'], ['pwlater', L.pw_later, 'later'],
      ['pwyes', up ? L.pw_yes_up : L.pw_yes, 'save', true]]));
}
window.pwUser = function (name) {
  if (typeof name !== 'string' || kind !== 'pwsave') return;
  PW_USER = name;
  drawPwsave();
  fit();
};
