// The stand-in and scriptlet resources file: published text, parsed at every
// list refresh, whose entries are served to pages (stand-ins) or built into
// page scripts. Every shape must parse to usable records or be left out.
#include <cstdint>
#include <string>
#include <string_view>

#include "blocker/engine/resources.h"

using namespace tovra::blocker;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = Resources::parse(text);
  if (!parsed) return 0;
  for (std::string_view name : {"noop.js", "noopjs", "1x1.gif", "empty", "set-constant", "abp-resource:blank-js"}) {
    if (const Resource* r = parsed->find(name)) {
      // A served stand-in has a type; a template is never served.
      if (!r->is_template && r->mime.empty()) __builtin_trap();
    }
  }
  const ScriptletCall calls[] = {{"set-constant, a, 1", 0}, {"noop.js", 1}, {"", 0}};
  const std::string_view exceptions[] = {"set-constant"};
  (void)parsed->scriptlet_script(calls, {});
  (void)parsed->scriptlet_script(calls, exceptions);
  return 0;
}
