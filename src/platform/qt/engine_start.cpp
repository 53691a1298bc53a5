#include "platform/qt/engine_start.h"

#include <array>
#include <cstdlib>
#include <sstream>
#include <string_view>
#include <vector>

#include <QFile>

namespace tovra::qt {

namespace {

// Switches whose value is a comma-separated list the engine reads once.
constexpr std::array<std::string_view, 2> kListSwitches = {"--enable-features=", "--disable-features="};

}  // namespace

std::string join_engine_switches(const std::string& ours, const std::string& theirs) {
  std::vector<std::string> out;
  std::array<std::size_t, kListSwitches.size()> slot{};  // 1 + index in `out`, 0 = not seen yet
  std::istringstream words(ours + ' ' + theirs);
  for (std::string w; words >> w;) {
    std::size_t list = 0;
    while (list < kListSwitches.size() && w.rfind(kListSwitches[list], 0) != 0) ++list;
    if (list == kListSwitches.size()) {
      out.push_back(std::move(w));
      continue;
    }
    const std::string_view values = std::string_view(w).substr(kListSwitches[list].size());
    if (slot[list] == 0) {
      out.push_back(std::string(kListSwitches[list]) + std::string(values));
      slot[list] = out.size();
    } else if (!values.empty()) {
      std::string& merged = out[slot[list] - 1];
      if (merged.size() > kListSwitches[list].size()) merged += ',';
      merged += values;
    }
  }
  std::string joined;
  for (const std::string& w : out) {
    if (!joined.empty()) joined += ' ';
    joined += w;
  }
  return joined;
}

void set_engine_arguments(const std::string& args, ColorScheme scheme) {
  std::string ours = args;
  // Blink's numbering: 0 is dark, 1 is light.
  ours += scheme == ColorScheme::kDark ? " --blink-settings=preferredColorScheme=0"
                                       : " --blink-settings=preferredColorScheme=1";
  const char* extra = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
  ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", join_engine_switches(ours, extra ? extra : "").c_str(), 1);
}

QString load_qwebchannel_js() {
  QFile f(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(f.readAll());
}

}  // namespace tovra::qt
