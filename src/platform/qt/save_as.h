#pragma once
// "Save … as": the user chose a row of the page's menu that saves, so the
// download it starts asks where it goes. What the user picks still goes
// through the download rules: one safe name, made new in the chosen folder.
#include <QString>
#include <cstdint>
#include <optional>
#include <string>

class QWidget;

namespace tovra::qt {

struct ShellContext;

// The next download of `tab`'s page asks where it goes.
void ask_where_next(ShellContext& ctx, std::uint64_t tab);

struct SaveTarget {
  QString folder;
  std::string name;  // a safe_file_name result
};

// For a download of `tab` that should ask: the folder and name the user
// chose, nothing when cancelled. `asks` is false when this download takes
// the usual place (it was not asked for, or the ask went stale).
struct SaveChoice {
  bool asks = false;
  std::optional<SaveTarget> target;
};
SaveChoice choose_save_target(ShellContext& ctx, std::uint64_t tab, const QString& folder, const std::string& name);

}  // namespace tovra::qt
