#pragma once
#include <QPointer>
#include <QWidget>
#include <memory>

#include "api/webview.h"
#include "platform/qt/shell_context.h"

namespace tovra::qt {

class QtWebviewFactory final : public WebviewFactory {
 public:
  explicit QtWebviewFactory(ShellContext& ctx) : ctx_(ctx) {}
  std::unique_ptr<Webview> create(const WebviewOptions& options) override;

 private:
  ShellContext& ctx_;
};

// The system's pickers and file manager.
class QtDesktop final : public Desktop {
 public:
  explicit QtDesktop(QWidget* parent) : parent_(parent) {}
  void show_in_folder(const std::string& file_path) override;
  void open_file(const std::string& file_path) override;
  std::string pick_file() override;
  std::string pick_folder() override;
  std::string pick_save_file(const std::string& suggested_name) override;

 private:
  QPointer<QWidget> parent_;
};

}  // namespace tovra::qt
