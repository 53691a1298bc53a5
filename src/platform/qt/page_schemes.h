#pragma once
// What the schemes our scripts and stand-ins ask from web frames have in
// common: how they are registered, how a request's headers are read, and
// how a question is answered or refused.
#include <QByteArray>
#include <optional>
#include <string>
#include <string_view>

class QWebEngineUrlRequestJob;

namespace tovra::qt {

// Registers `name` as a secure path scheme a web frame may fetch from
// (cross-origin, so with CORS) whatever its page's own policy allows.
// Must run before the application object exists.
void register_page_scheme(const char* name);

// The value of one request header (case-insensitive name); empty if absent.
QByteArray request_header(const QWebEngineUrlRequestJob* job, const char* name);

// Whether a request's key is this run's, in time that does not depend on
// how much of it matched.
bool same_key(const QByteArray& a, const QByteArray& b);

// Answers with `reply` as JSON, or refuses the request when there is none.
void reply_json(QWebEngineUrlRequestJob* job, const std::optional<std::string>& reply);

inline std::string_view view(const QByteArray& bytes) {
  return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

}  // namespace tovra::qt
