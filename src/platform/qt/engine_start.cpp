#include "platform/qt/engine_start.h"

#include <cstdlib>

#include <QFile>

namespace tovra::qt {

void set_engine_arguments(const std::string& args, ColorScheme scheme) {
  std::string all = args;
  // Blink's numbering: 0 is dark, 1 is light.
  all += scheme == ColorScheme::kDark ? " --blink-settings=preferredColorScheme=0"
                                      : " --blink-settings=preferredColorScheme=1";
  if (const char* extra = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS"); extra && *extra) {
    all += ' ';
    all += extra;
  }
  ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", all.c_str(), 1);
}

QString load_qwebchannel_js() {
  QFile f(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(f.readAll());
}

}  // namespace tovra::qt
