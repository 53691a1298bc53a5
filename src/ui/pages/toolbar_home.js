// The home button, after reload, when the setting shows it: the same as Alt+Home.
var homeb = document.createElement('button');
homeb.className = 'nb';
homeb.id = 'home';
homeb.style.display = 'none';
homeb.appendChild(svg('<path d="M3.5 9.5L10 4l6.5 5.5"/><path d="M5.5 8v8h3.5v-4.5h2V16h3.5V8"/>', 'ic'));
homeb.addEventListener('click', function () { send({ t: 'key', k: 'home' }); });
function homeState(s) {
  if (!homeb.parentNode) $('bar').insertBefore(homeb, $('field'));
  homeb.style.display = s.home_btn === true ? '' : 'none';
  homeb.title = L.home;
}
