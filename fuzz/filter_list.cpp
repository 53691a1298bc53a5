// The filter-list parser and builder, then a few queries over what was built
// (blocking, parameters, stand-ins, windows),
// and the image read back through the validator: a list is text anyone can
// publish, so every line shape must build an engine that answers.
#include <cstdint>
#include <string_view>

#include "blocker/engine/engine.h"

using namespace tovra::blocker;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ListInput list{text, 0};
  auto engine = Engine::build({&list, 1});
  auto again = Engine::deserialize(engine->serialized());
  if (!again) __builtin_trap();  // what we wrote must read back
  EngineMatcher m(std::shared_ptr<const Engine>(std::move(engine)));
  static constexpr Request requests[] = {
      {"https://ads.example.com/banner.js?x=1", "https://news.example.org/", RequestType::kScript},
      {"http://example.com/", "", RequestType::kDocument},
      {"https://a.b.c.example.co.uk/p/ad/", "https://example.co.uk/", RequestType::kImage},
  };
  for (const auto& r : requests) {
    (void)m.check(r);
    // What the lists do beyond blocking reads the same rules.
    if (auto cleaned = m.strip_params(r)) {
      if (m.strip_params({*cleaned, r.source, r.type})) __builtin_trap();  // a redirect must not loop
    }
    (void)m.stand_in(r);
    (void)m.blocks_window(r);
  }
  (void)m.cosmetic_resources("https://news.example.org/article");
  return 0;
}
