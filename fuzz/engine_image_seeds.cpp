// Writes the seed images of the engine_image fuzz target: engines built from
// small lists that between them fill every section, each prefixed with the
// byte that asks the target to keep header and checksum right.
//   fuzz_engine_image_seeds <folder>
#include <cstdio>
#include <fstream>
#include <string>

#include "blocker/engine/engine.h"

using namespace tovra::blocker;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  static const char* const lists[] = {
      "",
      "||ads.example.com^\n||tracker.test^$third-party\n@@||good.example.com^\n",
      "/banner.js\n/ad/*track$image,domain=example.co.uk|~shop.example.co.uk\n"
      "|https://x.test/a^\n/^https?:\\/\\/[a-z]+\\.ads\\./$script\n||cdn.test^$important\n",
      "##.ad-banner\nexample.org##.sidebar > .promo\n~shop.example.org##.x\n"
      "example.com#@#.ad-banner\nnews.example.org##+js(set-constant, x, 1)\n"
      "@@||example.net^$generichide\n@@||example.net^$document\n",
      "||ads.example.com/a.js$script,redirect=noop.js:5\n$removeparam=utm_source\n||pop.test^$popup\n"
      "||go.example.com^$urlskip=?url\n||news.example.org^$csp=script-src 'none'\n"
      "@@||news.example.org/ok$csp\n||example.com^$permissions=geolocation=()\n",
  };
  int n = 0;
  for (const char* text : lists) {
    ListInput list{text, 0};
    auto engine = Engine::build({&list, 1});
    std::string path = std::string(argv[1]) + "/image" + std::to_string(++n) + ".bin";
    std::ofstream out(path, std::ios::binary);
    out.put('\x01');
    out << engine->serialized();
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
