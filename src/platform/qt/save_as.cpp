#include "platform/qt/save_as.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <chrono>

#include "core/download_target.h"
#include "platform/qt/native_text.h"
#include "platform/qt/shell_context.h"

namespace tovra::qt {
namespace {
// The menu's choice reaches the engine's download at once; one that started
// no download (a link the engine would not fetch) must not catch a later one.
constexpr auto kAskLasts = std::chrono::seconds(10);

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

void ask_where_next(ShellContext& ctx, std::uint64_t tab) {
  ctx.save_as_tab = tab;
  ctx.save_as_until_ms = now_ms() + std::chrono::milliseconds(kAskLasts).count();
}

SaveChoice choose_save_target(ShellContext& ctx, std::uint64_t tab, const QString& folder, const std::string& name) {
  SaveChoice out;
  if (tab == 0 || ctx.save_as_tab != tab || now_ms() > ctx.save_as_until_ms) return out;
  ctx.save_as_tab = 0;
  out.asks = true;
  const QString suggested = QDir(folder).filePath(QString::fromStdString(name));
  const QString chosen = QFileDialog::getSaveFileName(ctx.host, native_text(ctx, NativeText::kSaveAs), suggested);
  if (chosen.isEmpty()) return out;
  const QFileInfo info(chosen);
  out.target = SaveTarget{info.absolutePath(), downloads::safe_file_name(info.fileName().toStdString())};
  return out;
}

}  // namespace tovra::qt
