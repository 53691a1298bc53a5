#pragma once
// Address forms the engine page's files share.
#include <QUrl>
#include <string>

namespace tovra::qt {

// The engine's form of a program address, and back.
QUrl engine_qurl(const std::string& program_url);
std::string program_form(const QUrl& url);
// A page opened from disk, or a blob: or filesystem: document it made.
bool from_local_document(const QUrl& url);

}  // namespace tovra::qt
