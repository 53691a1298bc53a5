// The settings loader: settings.json is a file the user, another program or a
// damaged disk may have written. Any text is either rejected whole or gives a
// record that writes back to text which reads as the same record, so a value
// the loader accepts can never make the next start reject the file.
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/settings.h"

using namespace tovra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = parse_settings(text);
  if (!parsed) return 0;
  // The store applies a named preset after the load; that record must also last.
  Settings loaded = *parsed;
  apply_preset(loaded, loaded.preset);
  for (const Settings& s : {*parsed, loaded}) {
    const std::string written = serialize_settings(s);
    auto again = parse_settings(written);
    if (!again || !(*again == s)) __builtin_trap();
  }
  return 0;
}
