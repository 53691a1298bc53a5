// The procedural selector compiler: its output is pasted into pages as data,
// so whatever a list holds must give either a reason or a well-formed
// program whose styles are safe, and the engine must answer the page with
// exactly that program.
#include <cstdint>
#include <string>
#include <string_view>

#include "blocker/engine/engine.h"
#include "blocker/engine/procedural.h"
#include "core/json.h"

using namespace tovra;
using namespace tovra::blocker;

namespace {

void check_program(const json::Json& p, int depth) {
  if (depth > 16 || !p.is_object() || !p.contains("sel") || !p["sel"].is_string() || !p.contains("tasks") ||
      !p["tasks"].is_array()) {
    __builtin_trap();
  }
  for (const json::Json& t : p["tasks"]) {
    if (!t.is_array() || t.size() != 2 || !t[0].is_string()) __builtin_trap();
    if (t[1].is_object() && t[1].contains("sel")) check_program(t[1], depth + 1);
  }
  if (p.contains("action")) {
    const json::Json& a = p["action"];
    if (depth != 0 || !a.is_array() || a.size() != 2 || !a[0].is_string()) __builtin_trap();
    if (a[0] == "style" && (!a[1].is_string() || !is_safe_style(a[1].get<std::string>()))) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ProceduralRule r = compile_procedural(text);
  if (r.ok() == r.compiled.empty()) __builtin_trap();
  if (compile_procedural(text).compiled != r.compiled) __builtin_trap();  // the same text, the same program
  if (!r.ok()) return 0;
  std::optional<json::Json> program = json::parse_strict(r.compiled, false);
  if (!program) __builtin_trap();
  check_program(*program, 0);

  // As a rule of a list, on one line and for one site.
  if (text.find_first_of("\r\n") != std::string_view::npos) return 0;
  const std::string list = "fuzz.example##" + std::string(text) + "\n";
  ListInput in{list, 0};
  EngineMatcher m(std::shared_ptr<const Engine>(Engine::build({&in, 1})));
  const CosmeticResources res = m.cosmetic_resources("https://fuzz.example/");
  for (std::string_view p : res.procedural) {
    if (p == r.compiled) return 0;
  }
  // The line may read as something else first (a plain selector, a
  // scriptlet); then it is no procedural rule at all.
  if (!res.procedural.empty()) __builtin_trap();
  return 0;
}
