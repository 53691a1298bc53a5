// Generic hiding led by a class or an id: kept by that name, and handed to a
// page only once it shows an element carrying it, so a page pays for the few
// rules its names can match instead of the thousands the lists hold.
#include <algorithm>

#include "blocker/engine/engine_builder.h"
#include "blocker/engine/engine_internal.h"
#include "blocker/engine/query.h"
#include "core/url.h"

namespace tovra::blocker {
namespace {

bool name_char(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         u >= 0x80;
}

// Whether a comma outside brackets, parentheses and quotes makes the
// selector a list: its later parts need not carry the first one's name.
bool is_list(std::string_view sel) {
  int depth = 0;
  char quote = 0;
  for (std::size_t i = 0; i < sel.size(); ++i) {
    const char c = sel[i];
    if (quote) {
      if (c == '\\') ++i;
      else if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '\\') {
      ++i;
    } else if (c == '(' || c == '[') {
      ++depth;
    } else if (c == ')' || c == ']') {
      --depth;
    } else if (c == ',' && depth == 0) {
      return true;
    }
  }
  return false;
}

const HostSlot* find_host(std::span<const HostSlot> table, std::uint64_t key) {
  const std::uint64_t mask = table.size() - 1;
  for (std::uint64_t i = key & mask;; i = (i + 1) & mask) {
    if (table[i].key == key) return &table[i];
    if (table[i].key == 0) return nullptr;
  }
}

// The class or id a selector starts with, with its mark (".ad", "#ad"); empty
// when it starts with neither, or with an escaped name, which a page would
// report unescaped.
std::string_view generic_lead_name(std::string_view sel) {
  if (sel.size() < 2 || (sel[0] != '.' && sel[0] != '#')) return {};
  std::size_t end = 1;
  while (end < sel.size() && name_char(sel[end])) ++end;
  if (end == 1 || (end < sel.size() && sel[end] == '\\')) return {};
  return sel.substr(0, end);
}

}  // namespace

namespace build {

bool Builder::add_generic_keyed(std::string_view sel) {
  const std::string_view lead = generic_lead_name(sel);
  if (lead.empty() || is_list(sel)) return false;
  generic_keys_.push_back({generic_name_hash(lead), selector_id(sel), 0});
  return true;
}

std::vector<RuleKey> Builder::generic_keys_without(const std::vector<std::uint32_t>& sorted_exc) const {
  std::vector<RuleKey> out;
  out.reserve(generic_keys_.size());
  for (const RuleKey& k : generic_keys_) {
    if (!std::binary_search(sorted_exc.begin(), sorted_exc.end(), k.rule)) out.push_back(k);
  }
  return out;
}

}  // namespace build

std::vector<std::string_view> EngineMatcher::generic_selectors(std::string_view url,
                                                               std::span<const std::string_view> names) {
  std::vector<std::string_view> out;
  const UrlParts parts = parse_url(url);
  const Engine& engine = *engine_;
  const EngineView& v = *engine.view_;
  if (!parts.has_host() || names.empty() || v.generic_keys.empty()) return out;
  Query m{engine, v, *state_};
  if (m.page_exceptions(url) & (kTypeDocument | kTypeElemhide | kTypeGenerichide)) return out;

  std::vector<std::uint32_t> ids;
  for (std::string_view name : names) Query::keyed_rules(v.generic_keys, generic_name_hash(name), ids);
  if (ids.empty()) return out;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

  // What the page's host takes back ("host#@#.ad", or "~host##.ad").
  std::vector<std::uint32_t> excepted;
  const std::string host = parts.lower_host();
  std::uint64_t keys[48];
  int plain = 0;
  const int n = m.name_hashes(host, keys, 48, &plain);
  for (int i = 0; i < n; ++i) {
    const HostSlot* s = find_host(v.cos_hosts, keys[i]);
    if (!s) continue;
    for (std::uint32_t k = 0; k < s->count; ++k) {
      const std::uint32_t e = v.cos_entries[s->off + k];
      if ((e & kEntryException) && !(e & kEntryScriptlet)) excepted.push_back(e & kEntryIdMask);
    }
  }
  std::sort(excepted.begin(), excepted.end());
  out.reserve(ids.size());
  for (std::uint32_t id : ids) {
    if (std::binary_search(excepted.begin(), excepted.end(), id)) continue;
    const StrRef& r = v.selectors[id];
    out.push_back(v.pool.substr(r.off, r.len));
  }
  return out;
}

}  // namespace tovra::blocker
