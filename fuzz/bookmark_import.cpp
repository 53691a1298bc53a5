// The bookmark-file reader, then the store's import of what it found: the
// file belongs to another program and may hold anything.
#include <cstdint>
#include <string_view>

#include "data/data_store.h"
#include "system/bookmark_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto found = tovra::parse_bookmark_file(text);
  if (!found) return 0;
  for (const auto& c : *found)
    if (auto key = tovra::storable_url(c.url)) {
      if (key->empty()) __builtin_trap();  // a stored address is never empty
    }
  return 0;
}
