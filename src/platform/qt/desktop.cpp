#include "platform/qt/desktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

#include "core/trace.h"
#include "platform/qt/qt_webview.h"

namespace tovra::qt {

std::unique_ptr<Webview> QtWebviewFactory::create(const WebviewOptions& options) {
  if (!ctx_.host || !ctx_.profile || (options.is_private && !ctx_.private_profile)) return nullptr;
  return std::make_unique<QtWebview>(ctx_, options);
}

void QtDesktop::show_in_folder(const std::string& file_path) {
  const QFileInfo info(QString::fromStdString(file_path));
  const QUrl folder = QUrl::fromLocalFile(info.absolutePath());
  // The desktop's file manager opens the folder with the file selected; the
  // path travels as a message, never as part of a command line.
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded)} << QString();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    QDesktopServices::openUrl(folder);
    return;
  }
  // Without a file manager that speaks it (or no answer in time), the
  // folder opens through the desktop's handler as before.
  auto* watch = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), parent_.data());
  QObject::connect(watch, &QDBusPendingCallWatcher::finished, [folder](QDBusPendingCallWatcher* w) {
    if (w->isError()) {
      trace("show in folder: no file manager answered (" + w->error().name().toStdString() + "); opening the folder");
      QDesktopServices::openUrl(folder);
    }
    w->deleteLater();
  });
}

void QtDesktop::open_file(const std::string& file_path) {
  // The desktop's opener (xdg-open, or the portal in a sandbox) gets the
  // file's address as its own argument.
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file_path))))
    trace("open file: the desktop has no opener");
}

std::string QtDesktop::pick_file() {
  return QFileDialog::getOpenFileName(parent_, QStringLiteral("Open file")).toStdString();
}

std::string QtDesktop::pick_folder() {
  return QFileDialog::getExistingDirectory(parent_, QStringLiteral("Choose extension folder")).toStdString();
}

std::string QtDesktop::pick_save_file(const std::string& suggested_name) {
  const QString name = QString::fromStdString(suggested_name);
  const QString ext = QFileInfo(name).suffix();
  const QString filter = ext.isEmpty() ? QString() : ext.toUpper() + QStringLiteral(" (*.") + ext + QLatin1Char(')');
  // The checks of what is at the chosen name are the caller's, on the name
  // itself: a link there must reach the caller as a link.
  return QFileDialog::getSaveFileName(parent_, QStringLiteral("Save as"), QDir::home().filePath(name), filter,
                                      nullptr, QFileDialog::DontResolveSymlinks)
      .toStdString();
}

}  // namespace tovra::qt
