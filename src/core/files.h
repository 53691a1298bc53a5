#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "core/status.h"

// Thread rules: every function may be called from any thread; two calls on
// one path race as the system calls beneath them do.
namespace tovra::files {

// The whole file as bytes; not found when it is missing, an I/O error when it
// cannot be read.
Result<std::string> read(const std::string& path);

// Writes `bytes` to `tmp_path`, then renames it over `path` in one step, so a
// crash never leaves `path` truncated, and syncs the folder, so a save that
// returned ok survives a power loss. On failure the old file is intact (a
// failed rename leaves the temporary file behind); a failed folder sync is an
// I/O error with the new file already in place.
Status write_replace(const std::string& path, std::string_view bytes, const std::string& tmp_path);

// write_replace through "<path>.tmp".
Status write_atomic(const std::string& path, std::string_view bytes);

// Plain whole-file write (truncate + write).
Status write(const std::string& path, std::string_view bytes);

// Renames `from` to `to` only when nothing is at `to`: atomically with
// renameat2(RENAME_NOREPLACE), else by a hard link to `to` and then removing
// `from`. An existing `to` is an I/O error ("File exists") and is left as it was.
Status rename_no_replace(const std::string& from, const std::string& to);

// Like write_replace, but the finished file goes to `path` only if nothing is
// there (rename_no_replace): it never replaces a file another process just made.
// On failure nothing is left at `tmp_path`.
Status write_new(const std::string& path, std::string_view bytes, const std::string& tmp_path);

// How many names move_aside tries: "<path>.<suffix>", then ".1" to ".999".
inline constexpr int kMaxAsideNames = 1000;

// Moves `path` out of the way, to the first free name of "<path>.<suffix>",
// "<path>.<suffix>.1", "<path>.<suffix>.2", ..., never replacing any of them,
// so every earlier copy set aside survives. Returns the name it used; not found
// when `path` is missing; an I/O error when it cannot be moved or every name is taken.
Result<std::string> move_aside(const std::string& path, std::string_view suffix);

namespace testing {
// Which way rename_no_replace and move_aside take: kAuto tries the kernel's
// no-replace rename first; kLink forces the path taken on file systems that
// lack it. For tests; process-wide.
enum class NoReplaceMode { kAuto, kLink };
void set_no_replace_mode(NoReplaceMode mode);
}  // namespace testing

bool exists(const std::string& path);
bool is_regular_file(const std::string& path);
bool remove(const std::string& path);
bool rename(const std::string& from, const std::string& to);
// Creates the directory and its missing parents; false when it does not exist afterwards.
bool make_dirs(const std::string& path);

// "a" + "/" + "b", without doubling the separator.
std::string join(std::string_view dir, std::string_view name);

// `path` with the extension of its last component replaced by `ext` (no dot),
// or `ext` appended after a dot when there is none: "a/history.json" -> "a/history.tmp".
std::string replace_extension(std::string_view path, std::string_view ext);

// The system temporary folder: $TMPDIR when set and non-empty, else "/tmp".
std::string temp_dir();

}  // namespace tovra::files
