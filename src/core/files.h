#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "core/status.h"

namespace tovra::files {

// The whole file as bytes; not found when it is missing, an I/O error when it
// cannot be read.
Result<std::string> read(const std::string& path);

// Writes `bytes` to `tmp_path`, then renames it over `path` in one step, so a
// crash never leaves `path` truncated. On failure the old file is intact (a
// failed rename leaves the temporary file behind).
Status write_replace(const std::string& path, std::string_view bytes, const std::string& tmp_path);

// write_replace through "<path>.tmp".
Status write_atomic(const std::string& path, std::string_view bytes);

// Plain whole-file write (truncate + write).
Status write(const std::string& path, std::string_view bytes);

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
