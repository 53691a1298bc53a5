#pragma once
#include <QString>

// Scripts the webview layer puts into every page it hosts.
namespace tovra::qt::scripts {

// Each script does nothing in a document that is not served from our scheme.

// The script expression, in parentheses, true in a document served from our scheme.
QString is_our_document();

// Main world, every frame: window.ipc.postMessage(text) hands the text to the
// isolated world as a DOM event (only strings survive the crossing).
QString ipc_main_world();

// Isolated world, main frame only: the QWebChannel client that forwards each
// posted text together with the document's origin as our own script sees it.
// Needs qwebchannel.js in front of it.
QString ipc_bridge(const QString& qwebchannel_js);

// Main world, our pages only: fetch() of same-origin addresses over
// XMLHttpRequest, for engines that cannot fetch() a custom scheme.
QString fetch_shim();

// Main world, our pages only: defines __tvScheme(mode) which makes the page's
// prefers-color-scheme rules answer as `mode` ("dark", "light", or "" for the
// engine's own answer), and applies `initial` once the document has loaded.
QString scheme_override(const QString& initial);

}  // namespace tovra::qt::scripts
