#pragma once
// Scriptlet and redirect resources (the published resources.json format) and
// the page script built from a page's scriptlet rules.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tovra::blocker {

struct Resource {
  std::string name;
  std::vector<std::string> aliases;
  std::string mime;  // empty for "template" resources
  bool is_template = false;
  std::string content;  // decoded
  std::vector<std::string> dependencies;
  std::uint8_t permission = 0;  // bits a list must hold to use it
  std::string function_name;    // "abortOnPropertyRead" for "function abortOnPropertyRead(..."
};

// One "+js(...)" rule for the page: its body and the permission bits of the
// list it came from.
struct ScriptletCall {
  std::string_view body;
  std::uint8_t permission = 0;
};

// "name, 'a,b', c\,d" -> {"name", "a,b", "c,d"}.
std::vector<std::string> parse_scriptlet_args(std::string_view body);

// A JSON string literal: quotes, backslashes and control characters escaped.
std::string json_string_literal(std::string_view text);

class Resources {
 public:
  // Nothing when the text is not a JSON array; entries that are not usable
  // records (no name, bad Base64, unknown kind) are left out.
  static std::optional<Resources> parse(std::string_view json_text);

  // By name or alias.
  const Resource* find(std::string_view name) const;
  // Whether a scriptlet rule naming `name` ("set-constant", "set-constant.js") finds its code.
  bool has_scriptlet(std::string_view name) const { return find_scriptlet(name) != nullptr; }
  std::size_t size() const { return items_.size(); }
  std::size_t memory_bytes() const;

  // The script for a page: each resource's code once (dependencies
  // included), then one guarded call per rule, minus the rules named by
  // `exceptions` (an empty exception body cancels them all). Rules whose
  // resource needs a permission their list lacks are left out. Empty when
  // nothing remains.
  std::string scriptlet_script(std::span<const ScriptletCall> calls,
                               std::span<const std::string_view> exceptions) const;

 private:
  const Resource* find_scriptlet(std::string_view name) const;
  std::string canonical_key(std::string_view body) const;

  std::vector<Resource> items_;
  std::unordered_map<std::string, std::uint32_t> by_name_;
};

}  // namespace tovra::blocker
