#pragma once
// Where a download lands. The name comes from a server or a page, so it is
// reduced to one plain file name, and the file is made inside the download
// folder without following anything planted there: a page must never choose
// where on disk its bytes go, nor that they run.
#include <string>
#include <string_view>

#include "core/status.h"

namespace tovra::downloads {

// Longest name made, in bytes: room below the file system's 255 for a
// " (99)" and the engine's ".download" while the file is written.
inline constexpr std::size_t kMaxNameBytes = 200;

// One file name from what was suggested (a Content-Disposition name, the
// address's last segment): only its last component, with control and
// direction-changing characters and invalid UTF-8 replaced by "_", leading
// dots replaced (no hidden or dot-files), trailing dots and spaces removed,
// cut to kMaxNameBytes keeping a short extension; "download" when nothing
// is left. A desktop launcher's name gets ".txt" so no desktop runs it.
std::string safe_file_name(std::string_view suggested);

// Makes an empty file named `name` (or "name (2).ext" and so on when taken)
// inside the folder `folder` resolves to, created with no execute bit,
// exclusively and without following a link, so the engine then writes its
// bytes there and nowhere else. Returns the file's full path.
// REQUIRES: `name` is a result of safe_file_name.
Result<std::string> reserve(const std::string& folder, const std::string& name);

// A finished download as plain data: every execute bit dropped. Refuses a
// link or anything but a regular file.
Status make_plain(const std::string& path);

// Removes the empty file reserve() made once its download did not finish;
// a file with content or anything but a regular file is left alone.
void release(const std::string& path);

}  // namespace tovra::downloads
