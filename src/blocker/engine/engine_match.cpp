// The request query: tokenise the address once, probe the token tables, and
// test only the rules indexed under a token the address holds.
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "blocker/engine/engine_internal.h"
#include "blocker/engine/matcher.h"
#include "blocker/engine/pattern.h"
#include "blocker/engine/psl.h"

namespace tovra::blocker {

// An address whose page is unknown ("about:blank", empty) is judged as a
// third party of everything: such requests come from frames and popups that
// the page did not identify, and treating them as foreign is the careful side.
inline constexpr bool kUnknownOriginIsThirdParty = true;

bool split_url(std::string_view url, UrlSpan& out) {
  std::size_t colon = url.find("://");
  if (colon == std::string_view::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    char c = url[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return false;
  }
  std::size_t b = colon + 3;
  std::size_t e = b, at = std::string_view::npos, port = std::string_view::npos;
  for (; e < url.size(); ++e) {
    char c = url[e];
    if (c == '/' || c == '?' || c == '#') break;
    if (c == '@') {
      at = e;
      port = std::string_view::npos;
    } else if (c == ':' && port == std::string_view::npos) {
      port = e;
    }
  }
  if (at != std::string_view::npos) b = at + 1;
  if (b < e && url[b] == '[') {
    std::size_t close = url.find(']', b);
    if (close == std::string_view::npos || close >= e) return false;
    e = close + 1;
  } else if (port != std::string_view::npos) {
    e = port;
  }
  if (b >= e) return false;
  out.host_b = b;
  out.host_e = e;
  return true;
}

namespace {

// Scans for the needle's first letter or digit: those
// are rarer in addresses than the '/' and '.' most patterns begin with, and
// for the short addresses and needles met here this beats memmem, whose
// setup alone costs hundreds of instructions.
bool contains(std::string_view hay, std::string_view needle) {
  const std::size_t m = needle.size();
  if (m == 0) return true;
  if (m > hay.size()) return false;
  std::size_t k = 0;
  while (k < m && !is_token_char(needle[k])) ++k;
  if (k == m) k = 0;
  const char ck = needle[k];
  const char* p = hay.data() + k;
  const char* end = hay.data() + (hay.size() - m) + k;  // last place the anchor can be
  while (p <= end) {
    const char* hit = static_cast<const char*>(std::memchr(p, ck, static_cast<std::size_t>(end - p) + 1));
    if (!hit) return false;
    if (std::memcmp(hit - k, needle.data(), m) == 0) return true;
    p = hit + 1;
  }
  return false;
}

void lower_into(std::string_view in, std::string& out) {
  out.resize(in.size());
  char* o = out.data();
  const char* p = in.data();
  std::size_t i = 0;
  // Eight bytes at a time: set bit 5 of every byte in 'A'..'Z'.
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  for (; i + 8 <= in.size(); i += 8) {
    std::uint64_t x;
    std::memcpy(&x, p + i, 8);
    std::uint64_t low7 = x & (0x7f * kOnes);
    std::uint64_t ge_a = low7 + (0x80 - 'A') * kOnes;
    std::uint64_t gt_z = low7 + (0x80 - 'Z' - 1) * kOnes;
    std::uint64_t upper = (ge_a ^ gt_z) & ~x & (0x80 * kOnes);
    x |= upper >> 2;
    std::memcpy(o + i, &x, 8);
  }
  for (; i < in.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    o[i] = static_cast<char>(c | ((static_cast<unsigned char>(c - 'A') < 26) << 5));
  }
}

// Calls f(suffix) for the host and each parent: "a.b.c", "b.c", "c".
template <typename F>
void each_suffix(std::string_view host, F&& f) {
  std::size_t i = 0;
  for (;;) {
    f(host.substr(i));
    std::size_t dot = host.find('.', i);
    if (dot == std::string_view::npos || dot + 1 >= host.size()) return;
    i = dot + 1;
  }
}

}  // namespace

const std::uint32_t* Matcher::lookup(std::span<const Slot> table, std::uint32_t key) const {
  const std::uint32_t mask = static_cast<std::uint32_t>(table.size() - 1);
  for (std::uint32_t h = key & mask;; h = (h + 1) & mask) {
    const Slot& s = table[h];
    if (s.key == key) return &v.ids[s.list_off];
    if (s.key == 0) return nullptr;
  }
}

bool Matcher::host_set_has(std::span<const std::uint64_t> set, std::uint64_t h) {
  const std::uint64_t mask = set.size() - 1;
  for (std::uint64_t i = h & mask;; i = (i + 1) & mask) {
    if (set[i] == h) return true;
    if (set[i] == 0) return false;
  }
}

void Matcher::add_probe(std::uint32_t key, std::uint32_t pos) {
  Engine::Scratch& s = *e.scratch_;
  // Repeated tokens are kept (each place is a different start for a match);
  // a key already seen at no particular place adds nothing.
  if (pos == kNoPosition) {
    std::uint32_t slot = key & 1023;
    if (s.seen_epoch[slot] == s.epoch && s.seen[slot] == key) return;
    s.seen_epoch[slot] = s.epoch;
    s.seen[slot] = key;
  }
  if (s.n_probes < kMaxProbes) s.probes[s.n_probes++] = {key, pos};
}

void Matcher::collect_probes(const Ctx& c, bool with_source) {
  each_suffix(c.host, [&](std::string_view sfx) { add_probe(key32(sfx, kSeedHost), kNoPosition); });
  if (with_source && c.src_known) {
    Engine::Scratch& s = *e.scratch_;
    if (s.n_from < 0) {
      int n = 0;
      each_name(c.src_host, true, [&](std::string_view name) {
        if (n < static_cast<int>(std::size(s.from_keys))) s.from_keys[n++] = key32(name, kSeedFrom);
      });
      s.n_from = n;
    }
    for (int i = 0; i < s.n_from; ++i) add_probe(s.from_keys[i], kNoPosition);
  }
}

std::string_view Matcher::registrable(std::string_view host) {
  Engine::Scratch& s = *e.scratch_;
  std::uint64_t key = hash64(host, 0x726567ull);
  Engine::Scratch::RegEntry& entry = s.reg_cache[key & (Engine::Scratch::kRegCacheSize - 1)];
  if (entry.key == key && entry.off <= host.size()) return host.substr(entry.off);
  std::string_view reg = e.psl_->registrable(host);
  entry.key = key;
  entry.off = static_cast<std::uint32_t>(host.size() - reg.size());
  return reg;
}

bool Matcher::third_party(Ctx& c) {
  if (c.third < 0) {
    if (!c.src_known) c.third = kUnknownOriginIsThirdParty;
    else if (c.src_host == c.host) c.third = 0;  // most requests go to their own page's host
    else c.third = registrable(c.host) != registrable(c.src_host);
  }
  return c.third;
}

template <typename F>
int Matcher::each_name(std::string_view host, bool entities, F&& f) {
  int plain = 0;
  each_suffix(host, [&](std::string_view sfx) {
    f(sfx);
    ++plain;
  });
  if (!entities || is_ip_address(host)) return plain;
  // "www.example.co.uk" -> "www.example.*", "example.*".
  std::string_view reg = registrable(host);
  std::size_t dot = reg.find('.');
  if (dot == std::string_view::npos) return plain;
  std::size_t suffix_len = reg.size() - dot - 1;
  std::string_view stem = host.substr(0, host.size() - suffix_len);  // keeps the final '.'
  char buf[260];
  each_suffix(stem, [&](std::string_view sfx) {
    if (sfx.size() < dot + 1 || sfx.size() + 1 > sizeof buf) return;
    std::memcpy(buf, sfx.data(), sfx.size());
    buf[sfx.size()] = '*';
    f(std::string_view(buf, sfx.size() + 1));
  });
  return plain;
}

int Matcher::name_hashes(std::string_view host, std::uint64_t* out, int max, int* plain) {
  int n = 0;
  *plain = each_name(host, true, [&](std::string_view name) {
    if (n < max) out[n++] = hash64(name, 0);
  });
  *plain = std::min(*plain, n);
  return n;
}

namespace {

// The most specific listed name decides; with none, only an all-negative list applies.
bool decide(const std::uint64_t* hashes, int n, const std::uint64_t* inc, std::uint16_t n_inc,
            const std::uint64_t* exc, std::uint16_t n_exc) {
  for (int i = 0; i < n; ++i) {
    if (n_exc && std::binary_search(exc, exc + n_exc, hashes[i])) return false;
    if (n_inc && std::binary_search(inc, inc + n_inc, hashes[i])) return true;
  }
  return n_inc == 0;
}

}  // namespace

bool Matcher::options_match(const NetFilter& f, Ctx& c) {
  OptHeader h;
  std::memcpy(&h, &v.opts[f.opt_off], sizeof h);
  const std::uint64_t* from_inc = &v.opts[f.opt_off + 2];
  const std::uint64_t* from_exc = from_inc + h.from_inc;
  const std::uint64_t* to_inc = from_exc + h.from_exc;
  const std::uint64_t* to_exc = to_inc + h.to_inc;
  const std::uint64_t* deny = to_exc + h.to_exc;
  if (h.from_inc || h.from_exc) {
    if (!c.src_known) {
      if (h.from_inc) return false;
    } else {
      Engine::Scratch& s = *e.scratch_;
      if (s.n_src < 0) s.n_src = name_hashes(c.src_host, s.src_h, 32, &s.n_src_plain);
      int n = h.entity_from ? s.n_src : s.n_src_plain;
      if (!decide(s.src_h, n, from_inc, h.from_inc, from_exc, h.from_exc)) return false;
    }
  }
  if (h.to_inc || h.to_exc || h.deny) {
    if (c.n_req < 0) c.n_req = name_hashes(c.host, c.req_h, 32, &c.n_req_plain);
    int n = h.entity_to ? c.n_req : c.n_req_plain;
    if ((h.to_inc || h.to_exc) && !decide(c.req_h, n, to_inc, h.to_inc, to_exc, h.to_exc)) {
      return false;
    }
    for (int i = 0; i < c.n_req_plain && h.deny; ++i) {
      if (std::binary_search(deny, deny + h.deny, c.req_h[i])) return false;
    }
  }
  return true;
}

bool Matcher::pattern_match(const NetFilter& f, std::uint32_t pos, const Ctx& c) {
  std::string_view p = v.pool.substr(f.pattern_off, f.pattern_len);
  if (f.kind == kPatEmpty) return true;
  if (f.kind == kPatHost) {
    std::string_view h = c.host;
    return h == p || (h.size() > p.size() && h.substr(h.size() - p.size()) == p &&
                      h[h.size() - p.size() - 1] == '.');
  }
  std::string_view u = (f.flags & kMatchCase) ? c.raw : c.url;
  if (f.kind == kPatRegex) {
    std::uint32_t slot = f.aux;
    if (e.regex_state_[slot] == 0) {
      RE2::Options o;
      o.set_log_errors(false);
      o.set_case_sensitive((f.flags & kMatchCase) != 0);
      o.set_max_mem(1 << 20);
      auto re = std::make_unique<RE2>(re2::StringPiece(p.data(), p.size()), o);
      e.regex_state_[slot] = re->ok() ? 1 : 2;
      if (re->ok()) e.regex_[slot] = std::move(re);
    }
    if (e.regex_state_[slot] != 1) return false;
    return RE2::PartialMatch(re2::StringPiece(u.data(), u.size()), *e.regex_[slot]);
  }
  const bool right = f.anchors & kAnchorRight;
  if (f.aux && pos != kNoPosition) {
    // Reached through its token: the match can only start here.
    if (pos < f.aux - 1) return false;
    std::size_t s = pos - (f.aux - 1);
    if (f.anchors & kAnchorHost) {
      if (s < c.host_b || s >= c.host_e || (s != c.host_b && u[s - 1] != '.')) return false;
    } else if ((f.anchors & kAnchorLeft) && s != 0) {
      return false;
    }
    if (f.kind == kPatPlain) {
      return u.compare(s, p.size(), p) == 0 && (!right || s + p.size() == u.size());
    }
    return glob_match_at(u, s, p, right);
  }
  if (f.anchors & kAnchorHost) {
    for (std::size_t s = c.host_b; s < c.host_e;) {
      bool ok = f.kind == kPatPlain
                    ? (u.compare(s, p.size(), p) == 0 && (!right || s + p.size() == u.size()))
                    : glob_match_at(u, s, p, right);
      if (ok) return true;
      std::size_t dot = u.find('.', s);
      if (dot == std::string_view::npos || dot >= c.host_e) break;
      s = dot + 1;
    }
    return false;
  }
  if (f.anchors & kAnchorLeft) {
    if (f.kind == kPatPlain) {
      return right ? u == p : u.substr(0, p.size()) == p;
    }
    return glob_match_at(u, 0, p, right);
  }
  if (f.kind == kPatPlain) {
    if (right) return u.size() >= p.size() && u.substr(u.size() - p.size()) == p;
    return contains(u, p);
  }
  // Unanchored wildcard pattern: try each start that can begin the match.
  char first = p[0];
  for (std::size_t s = 0; s <= u.size(); ++s) {
    if (first != '^' && first != '*') {
      const void* hit = s < u.size() ? std::memchr(u.data() + s, first, u.size() - s) : nullptr;
      if (!hit) return false;
      s = static_cast<std::size_t>(static_cast<const char*>(hit) - u.data());
    }
    if (glob_match_at(u, s, p, right)) return true;
  }
  return false;
}

bool Matcher::test(std::uint32_t id, Ctx& c, std::uint32_t pos) {
  const NetFilter& f = v.filters[id];
  if (!(f.types & c.type_bits)) return false;
  if (f.flags & (kFirstParty | kThirdParty | kStrict1p | kStrict3p)) {
    if (f.flags & (kFirstParty | kThirdParty)) {
      bool tp = third_party(c);
      if ((f.flags & kThirdParty) && !tp) return false;
      if ((f.flags & kFirstParty) && tp) return false;
    }
    bool same_host = c.src_known && c.src_host == c.host;
    if ((f.flags & kStrict1p) && !same_host) return false;
    if ((f.flags & kStrict3p) && same_host) return false;
  }
  // An expression's required literal is the cheapest test of all.
  if (f.kind == kPatRegex) {
    const RegexInfo& ri = v.regex_info[f.aux];
    std::string_view u = (f.flags & kMatchCase) ? c.raw : c.url;
    std::string_view lit = v.pool.substr(ri.off, ri.len);
    if (ri.len && (ri.at_end ? !(u.size() >= lit.size() && u.substr(u.size() - lit.size()) == lit)
                             : !contains(u, lit))) {
      return false;
    }
  }
  // Option lists are cheaper to decide than wildcards and expressions.
  if (f.kind >= kPatGlob && !(f.aux && f.kind == kPatGlob && pos != kNoPosition)) {
    if ((f.flags & kHasOptions) && !options_match(f, c)) return false;
    return pattern_match(f, pos, c);
  }
  if (!pattern_match(f, pos, c)) return false;
  return !(f.flags & kHasOptions) || options_match(f, c);
}

// Scans the candidates of one table. Returns the first matching id, or -1.
// With `important_only`, rules without $important are passed over.
std::int64_t Matcher::scan(std::span<const Slot> table, int no_token_base, Ctx& c,
                           bool important_only, std::uint32_t* matched_types) {
  const Engine::Scratch& s = *e.scratch_;
  auto visit = [&](const std::uint32_t* list, std::uint32_t pos) -> std::int64_t {
    const std::uint32_t n = list[0];
    for (std::uint32_t k = 0; k < n; ++k) {
      if (!(list[2 + 2 * k] & c.type_bits)) continue;
      std::uint32_t id = list[1 + 2 * k];
      if (important_only && !(v.filters[id].flags & kImportant)) continue;
      if (test(id, c, pos)) {
        if (!matched_types) return id;
        *matched_types |= v.filters[id].types & c.type_bits;
      }
    }
    return -1;
  };
  const std::uint64_t* bits = key_bits(table);
  for (const Probe& p : std::span(s.probes, s.n_probes)) {
    if (bits && !(bits[(p.key >> 6) & (kKeyBitsWords - 1)] & (1ull << (p.key & 63)))) continue;
    if (const std::uint32_t* list = lookup(table, p.key)) {
      if (std::int64_t r = visit(list, p.pos); r >= 0) return r;
    }
  }
  for (int b = 0; b < kTypeBits; ++b) {
    if (!(c.type_bits & (1u << b))) continue;
    std::uint32_t off = v.no_token[no_token_base + b];
    if (off == 0) continue;
    if (std::int64_t r = visit(&v.ids[off], kNoPosition); r >= 0) return r;
  }
  return -1;
}

const std::uint64_t* Matcher::key_bits(std::span<const Slot> table) const {
  if (table.data() == v.block_table.data()) return e.key_bits_[0].data();
  if (table.data() == v.exc_table.data()) return e.key_bits_[1].data();
  if (table.data() == v.page_table.data()) return e.key_bits_[2].data();
  return nullptr;  // the important table is small enough to probe directly
}

namespace {

struct CharTables {
  unsigned char lower[256];
  bool token[256];
};
constexpr CharTables kChars = [] {
  CharTables t{};
  for (int ch = 0; ch < 256; ++ch) {
    t.lower[ch] = static_cast<unsigned char>((ch >= 'A' && ch <= 'Z') ? ch + 32 : ch);
    t.token[ch] = is_token_char(static_cast<char>(t.lower[ch]));
  }
  return t;
}();

}  // namespace

// One pass over the address: the lower-cased copy is written and every token
// is hashed into a probe as it is read.
bool Matcher::prepare(std::string_view url, std::string_view source, std::uint32_t type_bits,
                      std::string& url_buf, Ctx& c) {
  UrlSpan us;
  if (!split_url(url, us)) return false;
  Engine::Scratch& s = *e.scratch_;
  s.n_probes = 0;
  if (++s.epoch == 0) {
    std::memset(s.seen_epoch, 0, sizeof s.seen_epoch);
    s.epoch = 1;
  }
  // Lower-cased eight bytes at a time first; the token scan then reads the
  // copy, and the string's terminating NUL (not a token character) ends the
  // last token without a bounds test in the inner loop.
  lower_into(url, url_buf);
  const unsigned char* o = reinterpret_cast<const unsigned char*>(url_buf.c_str());
  const std::size_t n = url.size();
  Probe* out = s.probes;
  std::size_t np = 0;
  std::size_t i = 0;
  while (i < n) {
    if (!kChars.token[o[i]]) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    std::uint64_t h = kFnvBasis ^ kSeedToken;
    do {
      h = (h ^ o[i]) * kFnvPrime;
      ++i;
    } while (kChars.token[o[i]]);
    const std::size_t len = i - start;
    if (len < kMinTokenLength || np >= kMaxProbes - 1) continue;
    // Repeated tokens are kept: each place is a different start for a match.
    out[np++] = {finish_key(h), static_cast<std::uint32_t>(start)};
    if (len >= kPrefixLength) {
      static_assert(kPrefixLength == 4);
      std::uint64_t hp = kFnvBasis ^ kSeedPrefix;
      hp = (hp ^ o[start]) * kFnvPrime;
      hp = (hp ^ o[start + 1]) * kFnvPrime;
      hp = (hp ^ o[start + 2]) * kFnvPrime;
      hp = (hp ^ o[start + 3]) * kFnvPrime;
      out[np++] = {finish_key(hp), static_cast<std::uint32_t>(start)};
    }
  }
  s.n_probes = np;
  c.raw = url;
  c.url = url_buf;
  c.host_b = us.host_b;
  c.host_e = us.host_e;
  c.host = c.url.substr(us.host_b, us.host_e - us.host_b);
  c.type_bits = type_bits;
  if (!s.source_valid || s.last_source != source) {
    UrlSpan ss;
    s.src_known = !source.empty() && split_url(source, ss);
    if (s.src_known) lower_into(source.substr(ss.host_b, ss.host_e - ss.host_b), s.source);
    s.last_source.assign(source);
    s.source_valid = true;
    s.n_from = -1;
    s.n_src = -1;
  }
  c.src_known = s.src_known;
  if (c.src_known) c.src_host = s.source;
  return true;
}

Verdict Engine::check(const Request& r) const {
  Matcher m{*this, *view_};
  Matcher::Ctx c;
  if (!m.prepare(r.url, r.source, 1u << static_cast<unsigned>(r.type), scratch_->url, c)) {
    return Verdict::kNoMatch;
  }
  m.collect_probes(c, true);

  // Host-only rules carry every type but the top-level document.
  const bool host_rules = r.type != RequestType::kDocument;
  bool blocked = false;
  if (host_rules) each_suffix(c.host, [&](std::string_view sfx) {
    if (blocked) return;
    std::uint64_t h = hash64(sfx, kSeedHost);
    if (host_bit(host_bits_, h) && Matcher::host_set_has(view_->block_hosts, h)) blocked = true;
  });
  // Once blocked, only an $important rule can change the answer, and those
  // have a table of their own.
  std::int64_t hit = blocked ? -1 : m.scan(view_->block_table, kNoTokenBlock, c, false, nullptr);
  if (hit >= 0 && (view_->filters[hit].flags & kImportant)) return Verdict::kImportant;
  if (hit >= 0) blocked = true;
  if (blocked && m.scan(view_->important_table, kNoTokenImportant, c, false, nullptr) >= 0) {
    return Verdict::kImportant;
  }
  if (!blocked) return Verdict::kNoMatch;

  bool excepted = false;
  if (host_rules) each_suffix(c.host, [&](std::string_view sfx) {
    if (!excepted && Matcher::host_set_has(view_->exc_hosts, hash64(sfx, kSeedHost))) excepted = true;
  });
  if (excepted || m.scan(view_->exc_table, kNoTokenExc, c, false, nullptr) >= 0) {
    return Verdict::kExcepted;
  }

  // A page allowed as a whole ($document exception) lets its requests through.
  if (c.src_known && r.type != RequestType::kDocument &&
      (m.page_exceptions(r.source) & kTypeDocument)) {
    return Verdict::kExcepted;
  }
  return Verdict::kBlocked;
}

std::uint32_t Matcher::page_exceptions(std::string_view page_url) {
  Engine::Scratch& s = *e.scratch_;
  if (s.last_page == page_url) return s.last_page_bits;
  std::uint32_t bits = 0;
  Ctx c;
  if (!v.page_table.empty() && prepare(page_url, page_url, kPageTypes, s.url, c)) {
    collect_probes(c, true);
    scan(v.page_table, kNoTokenPage, c, false, &bits);
  }
  s.last_page.assign(page_url);
  s.last_page_bits = bits;
  return bits;
}

}  // namespace tovra::blocker
