// The sign in the address field that the page in front was refused a popup
// (a window opened without the user's click). A click shows what it tried
// to open, to open it after all or to allow the site.
var popb = document.createElement('button');
popb.id = 'popb';
popb.style.cssText = 'display:none;flex:none;width:28px;height:28px;border-radius:6px;align-items:center;' +
  'justify-content:center;color:var(--acc)';
popb.appendChild(svg('<rect x="3" y="4.5" width="14" height="11" rx="1.5"/><path d="M3 8h14M7.5 10.5l5 5M12.5 10.5l-5 5"/>', 'ic'));
popb.addEventListener('click', function () { send({ t: 'panel', k: 'popups' }); });
function popupSign(s) {
  if (!popb.parentNode) field.insertBefore(popb, $('star'));
  var n = typeof s.pb === 'number' ? s.pb : 0;
  popb.style.display = n > 0 ? 'inline-flex' : 'none';
  popb.title = L.pbsign;
}
