#pragma once
// A page's back and forward list as the session keeps it: the engine's own
// stream, base64 in the file. What comes back from disk is checked before
// the engine sees it, since the engine trusts its stream (it reserves room
// for whatever count the stream names).
#include <QByteArray>
#include <optional>
#include <string>

class QWebEngineHistory;

namespace tovra::qt {

// Entries one list may bring back; a longer one is not restored.
inline constexpr int kHistoryEntriesMax = 100;

std::string encode_history(const QWebEngineHistory& history);

// The stream to hand the engine, or nothing when `text` is not base64 of a
// list this engine writes: a version it does not read, a count out of
// bounds, a damaged or cut entry, trailing bytes, or an entry whose address
// no tab would load from its history (only web addresses, a blank page and
// our own pages without a query, which would carry a command).
std::optional<QByteArray> decode_history(const std::string& text);

}  // namespace tovra::qt
