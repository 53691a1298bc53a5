#pragma once
#include <QObject>
#include <string>

#include "platform/qt/shell_context.h"

class QWebEngineProfile;

namespace tovra::qt {

class SchemeHandler;

// Sets up one profile the way every webview expects it: our scheme, the
// cookie rule and the download records. `storage_dir` empty: off the record.
QWebEngineProfile* make_profile(QObject* owner, const std::string& storage_dir, SchemeHandler* scheme,
                                bool block_third_party_cookies, ShellContext& ctx);

}  // namespace tovra::qt
