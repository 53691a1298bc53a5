// The engine image loader: the cache file is read back at every start, so any
// byte string must either be refused with a reason or give an engine whose
// queries finish. The first byte picks how the rest is read:
//   even: the raw bytes, as a damaged or foreign file would be;
//   odd:  an image whose header fields and checksum are set right before the
//         load, so the mutations reach the structure checks behind the
//         checksum (a tampered cache carries a valid checksum too).
#include <xxhash.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "blocker/engine/engine.h"
#include "blocker/engine/engine_format.h"

using namespace tovra::blocker;

namespace {

void reseal(std::string& image) {
  if (image.size() < sizeof(Header)) return;
  // The loader wants whole 8-byte words; trimming keeps the mutation.
  image.resize(image.size() / 8 * 8);
  Header h;
  std::memcpy(&h, image.data(), sizeof h);
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.version = kFormatVersion;
  h.section_count = kSecCount;
  h.body_size = image.size() - sizeof(Header);
  h.body_hash = XXH3_64bits(image.data() + sizeof(Header), h.body_size);
  std::memcpy(image.data(), &h, sizeof h);
}

void query(std::unique_ptr<Engine> engine) {
  EngineMatcher m(std::shared_ptr<const Engine>(std::move(engine)));
  static constexpr Request requests[] = {
      {"https://ads.example.com/banner.js?x=1", "https://news.example.org/", RequestType::kScript},
      {"http://example.com/", "", RequestType::kDocument},
      {"https://a.b.c.example.co.uk/p/ad/track?id=1", "https://example.co.uk/", RequestType::kImage},
      {"https://tracker.test/pixel.gif", "https://site.test/", RequestType::kXmlHttpRequest},
  };
  for (const auto& r : requests) (void)m.check(r);
  (void)m.cosmetic_resources("https://news.example.org/article");
  (void)m.document_policies({"https://news.example.org/article", "https://news.example.org/article", RequestType::kDocument});
  (void)m.cosmetic_resources("https://example.com/");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool fix = data[0] & 1;
  std::string image(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (fix) reseal(image);
  auto engine = Engine::deserialize(image);
  if (!engine) return 0;
  // Whatever loads must serialise back to the very bytes it came from.
  if ((*engine)->serialized() != image) __builtin_trap();
  query(std::move(*engine));
  return 0;
}
