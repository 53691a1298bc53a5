// Hiding selectors and scriptlets for a page address.
#include <algorithm>

#include "blocker/engine/engine_internal.h"
#include "blocker/engine/query.h"
#include "blocker/engine/resources.h"
#include "core/url.h"

namespace tovra::blocker {
namespace {

const HostSlot* find_host(std::span<const HostSlot> table, std::uint64_t key) {
  const std::uint64_t mask = table.size() - 1;
  for (std::uint64_t i = key & mask;; i = (i + 1) & mask) {
    if (table[i].key == key) return &table[i];
    if (table[i].key == 0) return nullptr;
  }
}

}  // namespace

CosmeticResources EngineMatcher::cosmetic_resources(std::string_view url) {
  CosmeticResources out;
  const UrlParts parts = parse_url(url);
  if (!parts.has_host()) return out;
  const Engine& engine = *engine_;
  const EngineView& v = *engine.view_;
  Query m{engine, v, *state_};
  const std::uint32_t page = m.page_exceptions(url);
  if (page & (kTypeDocument | kTypeElemhide)) return out;
  const bool generic = !(page & kTypeGenerichide);
  const bool specific = !(page & kTypeSpecifichide);

  const std::string host = parts.lower_host();
  std::uint64_t keys[48];
  int plain = 0;
  int n = m.name_hashes(host, keys, 48, &plain);

  std::vector<std::uint32_t> hide, hide_exc, scripts, procedural;
  std::vector<std::string_view> script_exc;
  for (int i = 0; i < n; ++i) {
    const HostSlot* s = find_host(v.cos_hosts, keys[i]);
    if (!s) continue;
    for (std::uint32_t k = 0; k < s->count; ++k) {
      std::uint32_t e = v.cos_entries[s->off + k];
      std::uint32_t id = e & kEntryIdMask;
      bool exc = e & kEntryException;
      if (e & kEntryScriptlet) {
        if (exc) {
          const ScriptletRef& r = v.scriptlets[id];
          script_exc.push_back(v.pool.substr(r.off, r.len));
        } else if (specific) {
          scripts.push_back(id);
        }
      } else if (exc) {
        hide_exc.push_back(id);
      } else if (specific) {
        ((e & kEntryProcedural) ? procedural : hide).push_back(id);
      }
    }
  }
  for (std::uint32_t e : v.generic_scripts) {
    const ScriptletRef& r = v.scriptlets[e & kEntryIdMask];
    if (e & kEntryException) script_exc.push_back(v.pool.substr(r.off, r.len));
    else if (generic) scripts.push_back(e & kEntryIdMask);
  }
  if (generic) hide.insert(hide.end(), v.generic_hide.begin(), v.generic_hide.end());
  std::sort(hide.begin(), hide.end());
  hide.erase(std::unique(hide.begin(), hide.end()), hide.end());
  std::sort(hide_exc.begin(), hide_exc.end());
  out.hide_selectors.reserve(hide.size());
  for (std::uint32_t id : hide) {
    if (std::binary_search(hide_exc.begin(), hide_exc.end(), id) ||
        std::binary_search(v.global_exc.begin(), v.global_exc.end(), id)) {
      continue;
    }
    const StrRef& r = v.selectors[id];
    out.hide_selectors.push_back(v.pool.substr(r.off, r.len));
  }
  std::sort(procedural.begin(), procedural.end());
  procedural.erase(std::unique(procedural.begin(), procedural.end()), procedural.end());
  for (std::uint32_t id : procedural) {
    if (std::binary_search(hide_exc.begin(), hide_exc.end(), id) ||
        std::binary_search(v.global_exc.begin(), v.global_exc.end(), id)) {
      continue;
    }
    const StrRef& r = v.selectors[id];
    out.procedural.push_back(v.pool.substr(r.off, r.len));
  }
  if (engine.resources_ && !scripts.empty()) {
    std::vector<ScriptletCall> calls;
    calls.reserve(scripts.size());
    for (std::uint32_t id : scripts) {
      const ScriptletRef& r = v.scriptlets[id];
      calls.push_back({v.pool.substr(r.off, r.len), r.permission});
    }
    out.injected_script = engine.resources_->scriptlet_script(calls, script_exc);
  }
  return out;
}

std::string EngineMatcher::frame_scriptlets(std::string_view frame_url, std::string_view top_url) {
  const UrlParts top = parse_url(top_url);
  const Engine& engine = *engine_;
  if (!top.has_host() || !engine.resources_) return {};
  const EngineView& v = *engine.view_;
  Query m{engine, v, *state_};
  const std::uint32_t page = m.page_exceptions(frame_url);
  if (page & (kTypeDocument | kTypeElemhide | kTypeSpecifichide)) return {};
  std::uint64_t keys[48];
  int plain = 0;
  const int n = m.name_hashes(top.lower_host(), keys, 48, &plain);
  std::vector<std::uint32_t> ids;
  for (int i = 0; i < n; ++i) {
    const HostSlot* s = find_host(v.cos_hosts, keys[i] ^ kFramesOfKey);
    if (!s) continue;
    for (std::uint32_t k = 0; k < s->count; ++k) {
      const std::uint32_t e = v.cos_entries[s->off + k];
      if ((e & kEntryScriptlet) && !(e & kEntryException)) ids.push_back(e & kEntryIdMask);
    }
  }
  if (ids.empty()) return {};
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  // "~host" on the line: not in a frame of that host.
  const UrlParts frame = parse_url(frame_url);
  const int fn = frame.has_host() ? m.name_hashes(frame.lower_host(), keys, 48, &plain) : 0;
  for (int i = 0; i < fn; ++i) {
    const HostSlot* s = find_host(v.cos_hosts, keys[i]);
    if (!s) continue;
    for (std::uint32_t k = 0; k < s->count; ++k) {
      const std::uint32_t e = v.cos_entries[s->off + k];
      if ((e & kEntryScriptlet) && (e & kEntryException)) std::erase(ids, e & kEntryIdMask);
    }
  }
  if (ids.empty()) return {};
  std::vector<ScriptletCall> calls;
  for (std::uint32_t id : ids) {
    const ScriptletRef& r = v.scriptlets[id];
    calls.push_back({v.pool.substr(r.off, r.len), r.permission});
  }
  return engine.resources_->scriptlet_script(calls, {});
}

}  // namespace tovra::blocker
