#include "blocker/engine/engine.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <cstring>

#include "blocker/engine/engine_internal.h"
#include "blocker/engine/psl.h"
#include "blocker/engine/resources.h"

namespace tovra::blocker {

Engine::Storage::~Storage() {
  if (map) ::munmap(map, map_size);
}

Engine::Engine() : storage_(std::make_unique<Storage>()), view_(std::make_unique<EngineView>()) {}

Engine::~Engine() = default;

std::unique_ptr<Engine> Engine::build(std::span<const ListInput> lists, BuildStats* stats) {
  BuildStats local;
  std::unique_ptr<Engine> e(new Engine());
  e->storage_->words = build_image(lists, stats ? *stats : local);
  e->storage_->data = reinterpret_cast<const char*>(e->storage_->words.data());
  e->storage_->size = e->storage_->words.size() * 8;
  if (!e->attach()) return nullptr;  // cannot happen for an image we just wrote
  return e;
}

std::unique_ptr<Engine> Engine::deserialize(std::string_view bytes) {
  if (bytes.size() < sizeof(Header) || bytes.size() % 8 != 0) return nullptr;
  std::unique_ptr<Engine> e(new Engine());
  e->storage_->words.resize(bytes.size() / 8);
  std::memcpy(e->storage_->words.data(), bytes.data(), bytes.size());
  e->storage_->data = reinterpret_cast<const char*>(e->storage_->words.data());
  e->storage_->size = bytes.size();
  if (!e->attach()) return nullptr;
  return e;
}

std::unique_ptr<Engine> Engine::load_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(sizeof(Header)) ||
      st.st_size % 8 != 0) {
    ::close(fd);
    return nullptr;
  }
  std::size_t size = static_cast<std::size_t>(st.st_size);
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return nullptr;
  std::unique_ptr<Engine> e(new Engine());
  e->storage_->map = map;
  e->storage_->map_size = size;
  e->storage_->data = static_cast<const char*>(map);
  e->storage_->size = size;
  if (!e->attach()) return nullptr;
  return e;
}

std::string_view Engine::serialized() const { return {storage_->data, storage_->size}; }

namespace {

template <typename T>
bool section(const Header& h, const char* body, Section s, std::span<const T>& out) {
  const SectionRef& r = h.sections[s];
  if (r.off % 8 != 0 || r.size % sizeof(T) != 0 ||
      static_cast<std::uint64_t>(r.off) + r.size > h.body_size) {
    return false;
  }
  out = {reinterpret_cast<const T*>(body + r.off), r.size / sizeof(T)};
  return true;
}

bool pow2(std::size_t n) { return n > 0 && (n & (n - 1)) == 0; }

// An entry's meta bits must say what its rule says: scans act on them alone.
// A list split by type must hold under each type only rules of that type.
bool valid_list(const EngineView& v, std::uint32_t off, bool request_table) {
  if (off >= v.ids.size()) return false;
  if (off + kListHeaderWords > v.ids.size()) return false;
  const bool by_type = v.ids[off] & kListByType;
  const std::uint64_t n = v.ids[off] & ~kListByType;
  const std::uint64_t entries = off + kListHeaderWords + (by_type ? kTypeBits : 0);
  if (entries + kEntryWords * n > v.ids.size()) return false;
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint32_t* e = &v.ids[entries + kEntryWords * i];
    if (e[0] >= v.filters.size()) return false;
    const NetFilter& f = v.filters[e[0]];
    if ((e[1] & (kMetaTypes | kMetaParty | kMetaImportant)) != entry_meta(f.types, f.flags, request_table)) {
      return false;
    }
  }
  for (int b = 0; by_type && b < kTypeBits; ++b) {
    const std::uint32_t d = v.ids[off + kListHeaderWords + static_cast<std::uint32_t>(b)];
    if ((d >> 16) + (d & 0xffff) > n) return false;
    for (std::uint64_t i = d >> 16; i < (d >> 16) + (d & 0xffff); ++i) {
      if (!(v.ids[entries + kEntryWords * i + 1] & (1u << b))) return false;
    }
  }
  return true;
}

bool valid_table(const EngineView& v, std::span<const Slot> t, bool request_table) {
  if (!pow2(t.size())) return false;
  for (const Slot& s : t) {
    if (s.key != 0 && !valid_list(v, s.list_off, request_table)) return false;
  }
  return true;
}

// Offsets inside the image are checked once here so queries can trust them.
bool validate(const EngineView& v) {
  for (const NetFilter& f : v.filters) {
    if (static_cast<std::uint64_t>(f.pattern_off) + f.pattern_len > v.pool.size()) return false;
    if (f.kind > kPatRegex) return false;
    if (f.kind == kPatRegex && f.aux >= v.regex_count) return false;
    if (f.kind != kPatRegex && f.aux > f.pattern_len) return false;
    if (f.flags & kHasOptions) {
      if (static_cast<std::uint64_t>(f.opt_off) + 2 > v.opts.size()) return false;
      OptHeader h;
      std::memcpy(&h, &v.opts[f.opt_off], sizeof h);
      std::uint64_t n = std::uint64_t{h.from_inc} + h.from_exc + h.to_inc + h.to_exc + h.deny;
      if (f.opt_off + 2 + n > v.opts.size()) return false;
    }
  }
  if (!valid_table(v, v.request_table, true) || !valid_table(v, v.page_table, false) ||
      !valid_table(v, v.override_table, true)) {
    return false;
  }
  if (!pow2(v.block_hosts.size()) || !pow2(v.exc_hosts.size()) || !pow2(v.cos_hosts.size())) return false;
  if (v.no_token.size() != kNoTokenLists) return false;
  for (std::size_t i = 0; i < v.no_token.size(); ++i) {
    if (v.no_token[i] != 0 && !valid_list(v, v.no_token[i], no_token_for_requests(i))) return false;
  }
  for (const RegexInfo& r : v.regex_info) {
    for (const RegexLiteral& l : r.lit) {
      if (static_cast<std::uint64_t>(l.off) + l.len > v.pool.size()) return false;
    }
  }
  for (const StrRef& s : v.selectors) {
    if (static_cast<std::uint64_t>(s.off) + s.len > v.pool.size()) return false;
  }
  for (const ScriptletRef& s : v.scriptlets) {
    if (static_cast<std::uint64_t>(s.off) + s.len > v.pool.size()) return false;
  }
  auto entry_ok = [&](std::uint32_t e) {
    std::uint32_t id = e & kEntryIdMask;
    return (e & kEntryScriptlet) ? id < v.scriptlets.size() : id < v.selectors.size();
  };
  for (const HostSlot& s : v.cos_hosts) {
    if (s.key == 0) continue;
    if (static_cast<std::uint64_t>(s.off) + s.count > v.cos_entries.size()) return false;
  }
  for (std::uint32_t e : v.cos_entries) {
    if (!entry_ok(e)) return false;
  }
  for (std::uint32_t id : v.generic_hide) {
    if (id >= v.selectors.size()) return false;
  }
  for (std::uint32_t id : v.global_exc) {
    if (id >= v.selectors.size()) return false;
  }
  for (std::uint32_t e : v.generic_scripts) {
    if (!(e & kEntryScriptlet) || !entry_ok(e)) return false;
  }
  return true;
}

}  // namespace

bool Engine::attach() {
  const char* data = storage_->data;
  std::size_t size = storage_->size;
  if (size < sizeof(Header)) return false;
  Header h;
  std::memcpy(&h, data, sizeof h);
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.version != kFormatVersion ||
      h.section_count != kSecCount || h.body_size != size - sizeof(Header)) {
    return false;
  }
  const char* body = data + sizeof(Header);
  if (XXH3_64bits(body, h.body_size) != h.body_hash) return false;
  EngineView& v = *view_;
  std::span<const char> pool;
  bool ok = section(h, body, kSecFilters, v.filters) && section(h, body, kSecPool, pool) &&
            section(h, body, kSecOpts, v.opts) && section(h, body, kSecIds, v.ids) &&
            section(h, body, kSecRequestTable, v.request_table) &&
            section(h, body, kSecBlockHosts, v.block_hosts) &&
            section(h, body, kSecExcHosts, v.exc_hosts) &&
            section(h, body, kSecNoToken, v.no_token) &&
            section(h, body, kSecCosHosts, v.cos_hosts) &&
            section(h, body, kSecCosEntries, v.cos_entries) &&
            section(h, body, kSecSelectors, v.selectors) &&
            section(h, body, kSecGenericHide, v.generic_hide) &&
            section(h, body, kSecScriptlets, v.scriptlets) &&
            section(h, body, kSecGenericScripts, v.generic_scripts) &&
            section(h, body, kSecGlobalExc, v.global_exc) &&
            section(h, body, kSecPageTable, v.page_table) &&
            section(h, body, kSecRegexInfo, v.regex_info) &&
            section(h, body, kSecOverrideTable, v.override_table) &&
            section(h, body, kSecPrefixKeys, v.prefix_keys);
  if (!ok) return false;
  v.pool = {pool.data(), pool.size()};
  v.regex_count = h.regex_count;
  if (v.regex_count > v.filters.size() || v.regex_info.size() != v.regex_count || !validate(v)) {
    return false;
  }
  // One word of filter per eight slots.
  auto bits_of = [](std::span<const Slot> table, std::vector<std::uint64_t>& bits) {
    bits.assign(std::max<std::size_t>(1, table.size() / 8), 0);
    const std::size_t mask = bits.size() - 1;
    for (const Slot& s : table) {
      if (s.key) bits[key_bits_word(s.key) & mask] |= key_bits_of(s.key);
    }
  };
  bits_of(v.request_table, key_bits_[0]);
  bits_of(v.page_table, key_bits_[1]);
  bits_of(v.override_table, key_bits_[2]);
  static_assert(std::tuple_size_v<decltype(prefix_bits_)> == kPrefixBitsWords);
  prefix_bits_.fill(0);
  for (std::uint32_t k : v.prefix_keys) set_prefix_bit(prefix_bits_.data(), k);
  host_bits_.assign(kHostBitsWords, 0);
  for (std::uint64_t h : v.block_hosts) {
    if (!h) continue;
    std::uint64_t b = h >> 40;
    host_bits_[(b >> 6) & (kHostBitsWords - 1)] |= 1ull << (b & 63);
  }
  psl_ = std::make_shared<PublicSuffixList>();
  return true;
}

void Engine::use_resources(std::shared_ptr<const Resources> resources) {
  resources_ = std::move(resources);
}

std::size_t Engine::memory_bytes() const {
  std::size_t n = storage_->size + host_bits_.capacity() * 8;
  for (const auto& bits : key_bits_) n += bits.capacity() * 8;
  if (resources_) n += resources_->memory_bytes();
  return n;
}

std::optional<RequestType> request_type_from_name(std::string_view n) {
  struct Name {
    std::string_view name;
    RequestType type;
  };
  static constexpr Name kNames[] = {
      {"other", RequestType::kOther},          {"script", RequestType::kScript},
      {"image", RequestType::kImage},          {"img", RequestType::kImage},
      {"imageset", RequestType::kImage},       {"stylesheet", RequestType::kStylesheet},
      {"css", RequestType::kStylesheet},       {"object", RequestType::kObject},
      {"subdocument", RequestType::kSubdocument}, {"sub_frame", RequestType::kSubdocument},
      {"frame", RequestType::kSubdocument},    {"xmlhttprequest", RequestType::kXmlHttpRequest},
      {"xhr", RequestType::kXmlHttpRequest},   {"fetch", RequestType::kXmlHttpRequest},
      {"websocket", RequestType::kWebsocket},  {"ping", RequestType::kPing},
      {"beacon", RequestType::kPing},          {"font", RequestType::kFont},
      {"media", RequestType::kMedia},          {"document", RequestType::kDocument},
      {"main_frame", RequestType::kDocument},  {"doc", RequestType::kDocument},
  };
  for (const Name& x : kNames) {
    if (x.name == n) return x.type;
  }
  return std::nullopt;
}

}  // namespace tovra::blocker
