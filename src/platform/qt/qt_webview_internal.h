#pragma once
// Shared by the webview's translation units; not part of its interface.
#include <QString>
#include <QWebEngineScript>

namespace tovra::qt {

// A script injected when each document is created, in the given world.
QWebEngineScript make_script(const QString& name, const QString& source, quint32 world, bool sub_frames);

}  // namespace tovra::qt
