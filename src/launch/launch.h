#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/scripted_run.h"
#include "core/status.h"

// The process's first decisions: which mode it runs in, where its data lives,
// which instance it is, and the hand-off file between instances.
namespace tovra::launch {

struct Maintenance {
  enum class Kind { kNone, kWipe, kRegister, kUninstall, kUnregister };
  Kind kind = Kind::kNone;
  // For kWipe: the job runs only when `wipe_pid` parsed; the process exits either way.
  std::string wipe_dir;
  std::optional<std::uint32_t> wipe_pid;
};

// Switches are matched exactly, anywhere on the line, in the order
// --wipe, --register, --uninstall, --unregister.
Maintenance parse_maintenance(const std::vector<std::string>& args);

// Unsigned 32-bit decimal; an optional leading "+" when `allow_plus`.
// Nothing for empty text, a lone sign, other characters or overflow.
std::optional<std::uint32_t> parse_u32(std::string_view text, bool allow_plus);

// `TOVRA_DATA` exactly as given; else $XDG_DATA_HOME (else $HOME/.local/share)
// + "/Tovra"; else the temporary folder + "/Tovra". Creates it (a failure
// shows at the first save). The last, in a folder every user can write to,
// is created readable by this user only, and refused when it exists and is
// a link, another user's, or writable by others.
Result<std::string> data_dir(const EnvLookup& env);

// Ill-formed UTF-8 sequences replaced by U+FFFD.
std::string sanitize_utf8(std::string_view text);

// 16 lower-case hex digits of SipHash-1-3 (key 0) over the path's UTF-8 bytes
// and one 0xFF byte. `fold_case` applies the Windows rule (paths compared
// without letter case); Linux paths are case-sensitive and hashed as they are.
std::string instance_key(std::string_view data_dir_path, bool fold_case);

// Marks a queue line whose address opens in a private tab. No address with
// an openable scheme starts with it, so it cannot be read any other way.
inline constexpr std::string_view kPrivateQueueMark = "private ";

// Appends one line to "open.queue" with CR and LF removed. False on failure.
bool append_open_queue(const std::string& data_dir, std::string_view url, bool private_tab = false);

struct QueuedOpen {
  std::string url;
  bool private_tab = false;
};

// Takes the queue: renames it aside first so a line appended meanwhile starts
// a fresh file instead of being deleted unread, then returns at most 20 lines
// with an openable scheme, trimmed, in file order.
std::vector<std::string> read_open_queue(const std::string& data_dir);
// The same, with each line's privacy.
std::vector<QueuedOpen> take_open_queue(const std::string& data_dir);

// The desktop's light/dark preference, read once: GTK_THEME's ":dark" variant,
// else gtk-3.0 settings.ini "gtk-application-prefer-dark-theme". Dark when
// nothing can be read.
bool system_prefers_dark(const EnvLookup& env);

// The Chromium arguments every webview shares: the fixed set, plus the
// third-party-cookie switch when it is on at start-up. The rendering path's
// own arguments come from rendering_arguments (rendering.h).
std::string browser_arguments(bool block_3p_cookies);

}  // namespace tovra::launch
