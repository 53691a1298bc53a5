#include "platform/qt/engine_start.h"

#include <array>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <QFile>

namespace tovra::qt {

namespace {

// Switches whose value is a comma-separated list the engine reads once.
constexpr std::array<std::string_view, 2> kListSwitches = {"--enable-features=", "--disable-features="};

// Words split on spaces outside double quotes, so a quoted value (a host
// rule such as "MAP a.example 127.0.0.1") stays one word, exactly as given.
std::vector<std::string> switch_words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  for (const char c : text) {
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == ' ' || c == '\t' || c == '\n')) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
      continue;
    }
    word += c;
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

}  // namespace

std::string join_engine_switches(const std::string& ours, const std::string& theirs) {
  std::vector<std::string> out;
  std::array<std::size_t, kListSwitches.size()> slot{};  // 1 + index in `out`, 0 = not seen yet
  for (std::string& w : switch_words(ours + ' ' + theirs)) {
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
