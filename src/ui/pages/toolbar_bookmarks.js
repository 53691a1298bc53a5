// The bookmarks bar's folders and its items' menu and drags: a folder opens
// its list under it, a right click opens the item's menu, and an item
// dragged onto another goes before it (onto a folder: into it).
var barDragged = null;
var FOLDER_ICON = '<path d="M2.5 5.5a1 1 0 0 1 1-1h4l2 2h7a1 1 0 0 1 1 1v8a1 1 0 0 1-1 1h-13a1 1 0 0 1-1-1z"/>';
function barRef(b) { return typeof b.dir === 'number' && b.dir > 0 ? { dir: b.dir } : { u: typeof b.url === 'string' ? b.url : '' }; }
function barX(e) { return Math.round(e.getBoundingClientRect().left); }
// Called for each bar item as it is drawn; true when the item is a folder,
// which opens its list instead of an address.
function barItem(e, b) {
  var folder = typeof b.dir === 'number' && b.dir > 0;
  if (folder) {
    e.replaceChild(svg(FOLDER_ICON, 'ic bmf'), e.firstChild);
    e.title = typeof b.title === 'string' ? b.title : '';
    e.addEventListener('click', function () { send({ t: 'bmbar', m: 'folder', dir: b.dir, x: barX(e) }); });
  }
  e.addEventListener('contextmenu', function (ev) {
    ev.preventDefault();
    send(Object.assign({ t: 'bmbar', m: 'menu', x: barX(e) }, barRef(b)));
  });
  e.draggable = true;
  e.addEventListener('dragstart', function (ev) {
    barDragged = b;
    ev.dataTransfer.effectAllowed = 'move';
    ev.dataTransfer.setData('text/plain', typeof b.url === 'string' ? b.url : '');
  });
  e.addEventListener('dragend', function () { barDragged = null; });
  e.addEventListener('dragover', function (ev) { if (barDragged && barDragged !== b) ev.preventDefault(); });
  e.addEventListener('drop', function (ev) {
    if (!barDragged || barDragged === b) return;
    ev.preventDefault();
    ev.stopPropagation();
    var m = Object.assign({ t: 'bm_move' }, barRef(barDragged));
    if (folder) m.parent = b.dir;
    else { m.parent = 0; var r = barRef(b); if (r.dir) m.bd = r.dir; else m.bu = r.u; }
    barDragged = null;
    send(m);
  });
  return folder;
}
