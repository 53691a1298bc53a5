#include "platform/qt/desktop.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

#include "platform/qt/qt_webview.h"

namespace tovra::qt {

std::unique_ptr<Webview> QtWebviewFactory::create(const WebviewOptions& options) {
  if (!ctx_.host || !ctx_.profile || (options.is_private && !ctx_.private_profile)) return nullptr;
  return std::make_unique<QtWebview>(ctx_, options);
}

void QtDesktop::show_in_folder(const std::string& file_path) {
  // The folder is opened by the desktop's own handler; the path is never
  // part of a command line.
  const QFileInfo info(QString::fromStdString(file_path));
  QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
}

std::string QtDesktop::pick_file() {
  return QFileDialog::getOpenFileName(parent_, QStringLiteral("Open file")).toStdString();
}

std::string QtDesktop::pick_folder() {
  return QFileDialog::getExistingDirectory(parent_, QStringLiteral("Choose extension folder")).toStdString();
}

}  // namespace tovra::qt
