#pragma once
// Files and folders in places other users can write to (the shared temporary
// folder): nothing there may be followed, shared or taken over.
#include <string>
#include <string_view>

#include "core/status.h"

namespace tovra::files {

// Appends to `path`, creating it readable only by this user. Refuses (and
// writes nothing) when the name is a symbolic link, not a regular file, has
// another owner or more than one name, so a file planted by someone else is
// never written through.
Status append_private(const std::string& path, std::string_view bytes);

// Writes `bytes` as the whole file `path`, readable only by this user,
// through a new file made beside it and renamed over it. Refuses (and
// changes nothing) when `path` is a symbolic link or anything but a regular
// file, so a link planted at the chosen name is never written through.
Status write_private(const std::string& path, std::string_view bytes);

// Creates the folder `path` (not its parents) readable only by this user, or
// accepts it when it already is one: a real folder, not a link, owned by
// this user and writable by nobody else. Anything else is refused.
Status make_private_dir(const std::string& path);

// The path with every link and "." / ".." resolved, so two spellings of one
// folder give one text; the path as given when it cannot be resolved.
std::string canonical(const std::string& path);

}  // namespace tovra::files
