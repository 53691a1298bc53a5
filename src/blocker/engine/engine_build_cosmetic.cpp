// Compiles cosmetic and scriptlet rules into host-keyed entries.
#include "blocker/engine/engine_builder.h"
#include "blocker/engine/procedural.h"
#include "core/split.h"

namespace tovra::blocker::build {

std::uint32_t Builder::selector_id(std::string_view sel) {
  auto [it, inserted] = selector_ids_.try_emplace(sel, static_cast<std::uint32_t>(selectors_.size()));
  if (inserted) selectors_.push_back({add_string(sel), static_cast<std::uint32_t>(sel.size())});
  return it->second;
}

template <typename F>
void Builder::each_domain(std::string_view list, F&& f) {
  for_each_part(list, ',', [&](std::string_view d) {
    bool neg = !d.empty() && d[0] == '~';
    if (neg) d.remove_prefix(1);
    if (!d.empty()) f(hash_lower(d, kSeedName), neg);
  });
}

bool Builder::add_cosmetic() {
  ++stats_.cosmetic;
  std::string_view sel = cos_.body;
  bool has_positive = false;
  each_domain(cos_.domains, [&](std::uint64_t, bool neg) { has_positive |= !neg; });
  if (!has_positive) {
    if (cos_.exception) {
      if (cos_.domains.empty()) global_exc_.push_back(selector_id(sel));
      return true;
    }
    // Rules led by a class or an id wait for a page that has that name.
    if (!add_generic_keyed(sel)) generic_hide_.push_back(selector_id(sel));
    std::uint32_t id = 0;
    bool have_id = false;
    each_domain(cos_.domains, [&](std::uint64_t h, bool) {
      if (!have_id) {
        id = selector_id(sel);
        have_id = true;
      }
      cos_hosts_[h].push_back(id | kEntryException);
    });
    return true;
  }
  std::uint32_t id = selector_id(sel);
  each_domain(cos_.domains, [&](std::uint64_t h, bool neg) {
    if (neg && cos_.exception) return;
    cos_hosts_[h].push_back(id | ((neg || cos_.exception) ? kEntryException : 0));
  });
  return true;
}

bool Builder::add_procedural() {
  ProceduralRule rule = compile_procedural(cos_.body);
  bool has_positive = false;
  each_domain(cos_.domains, [&](std::uint64_t, bool neg) { has_positive |= !neg; });
  // A procedural rule for every site would run its program on every page
  // (and the reference blocker refuses them too); an exception for every
  // site is only a key.
  if (!rule.ok() || (!has_positive && !cos_.exception)) {
    ++stats_.procedural_rejected;
    return false;
  }
  ++stats_.procedural;
  const std::uint32_t id = selector_id(compiled_.emplace_back(std::move(rule.compiled)));
  if (!has_positive) {
    if (cos_.domains.empty()) global_exc_.push_back(id);
    return true;
  }
  each_domain(cos_.domains, [&](std::uint64_t h, bool neg) {
    if (neg && cos_.exception) return;
    cos_hosts_[h].push_back(id | ((neg || cos_.exception) ? kEntryException : kEntryProcedural));
  });
  return true;
}

void Builder::add_scriptlet(std::uint8_t permission) {
  ++stats_.scriptlets;
  std::string key(cos_.body);
  key.push_back(static_cast<char>('0' + permission));
  auto [it, inserted] = scriptlet_ids_.try_emplace(key, static_cast<std::uint32_t>(scriptlets_.size()));
  if (inserted) {
    std::string_view body = cos_.body.substr(0, 0xffff);
    scriptlets_.push_back({add_string(body), static_cast<std::uint16_t>(body.size()), permission, 0});
  }
  std::uint32_t entry = it->second | kEntryScriptlet;
  if (cos_.frames_of) {
    for_each_part(cos_.domains, ',', [&](std::string_view d) {
      const bool frames = d.size() > 2 && d.substr(d.size() - 2) == ">>";
      if (frames) d.remove_suffix(2);
      const bool neg = !frames && !d.empty() && d[0] == '~';
      if (neg) d.remove_prefix(1);
      const std::uint64_t h = hash_lower(d, kSeedName) ^ (frames ? kFramesOfKey : 0);
      if (h != 0) cos_hosts_[h].push_back(entry | (neg ? kEntryException : 0));
    });
    return;
  }
  bool has_positive = false;
  each_domain(cos_.domains, [&](std::uint64_t, bool neg) { has_positive |= !neg; });
  if (!has_positive) {
    generic_scripts_.push_back(entry | (cos_.exception ? kEntryException : 0));
    each_domain(cos_.domains, [&](std::uint64_t h, bool) {
      if (!cos_.exception) cos_hosts_[h].push_back(entry | kEntryException);
    });
    return;
  }
  each_domain(cos_.domains, [&](std::uint64_t h, bool neg) {
    if (neg && cos_.exception) return;
    cos_hosts_[h].push_back(entry | ((neg || cos_.exception) ? kEntryException : 0));
  });
}

}  // namespace tovra::blocker::build
