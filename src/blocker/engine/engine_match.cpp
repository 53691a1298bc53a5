// The request query: tokenise the address once, probe the token tables, and
// test only the rules indexed under a token the address holds.

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "blocker/engine/engine_internal.h"
#include "blocker/engine/pattern.h"
#include "blocker/engine/psl.h"
#include "blocker/engine/query.h"
#include "blocker/engine/text_search.h"

namespace tovra::blocker {

// Byte masks for the four head-mask bits of an index entry.
constexpr auto kHeadMasks = [] {
  std::array<std::uint32_t, 16> m{};
  for (std::uint32_t b = 0; b < 16; ++b) {
    for (int i = 0; i < 4; ++i) m[b] |= (b & (1u << i)) ? 0xffu << (8 * i) : 0;
  }
  return m;
}();

const std::uint32_t* Query::lookup(std::span<const Slot> table, std::uint32_t key) const {
  const std::uint32_t mask = static_cast<std::uint32_t>(table.size() - 1);
  for (std::uint32_t h = key & mask;; h = (h + 1) & mask) {
    const Slot& s = table[h];
    if (s.key == key) return &v.ids[s.list_off];
    if (s.key == 0) return nullptr;
  }
}

bool Query::host_set_has(std::span<const std::uint64_t> set, std::uint64_t h) {
  const std::uint64_t mask = set.size() - 1;
  for (std::uint64_t i = h & mask;; i = (i + 1) & mask) {
    if (set[i] == h) return true;
    if (set[i] == 0) return false;
  }
}

bool Query::pattern_match(const NetFilter& f, std::uint32_t pos, const Ctx& c) {
  std::string_view p = v.pool.substr(f.pattern_off, f.pattern_len);
  if (f.kind == kPatEmpty) return true;
  if (f.kind == kPatHost) {
    std::string_view h = c.host;
    return h == p || (h.size() > p.size() && h.substr(h.size() - p.size()) == p &&
                      h[h.size() - p.size() - 1] == '.');
  }
  std::string_view u = (f.flags & kMatchCase) ? c.raw : c.url;
  if (f.kind == kPatRegex) {
    return st.regex[f.aux].search(p, (f.flags & kMatchCase) != 0, u);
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

bool Query::test(std::uint32_t id, Ctx& c, std::uint32_t pos) {
  // Types and party were decided from the index entry.
  const NetFilter& f = v.filters[id];
  // An expression's required run and literals are the cheapest tests of
  // all; the run first, since the index entry has already looked for a
  // piece of the literals.
  if (f.kind == kPatRegex) {
    std::string_view u = (f.flags & kMatchCase) ? c.raw : c.url;
    const RegexInfo& info = v.regex_info[f.aux];
    if (info.run_min && !has_run(u, info.run_chars, info.run_min)) return false;
    for (const RegexLiteral& l : info.lit) {
      std::string_view lit = v.pool.substr(l.off, l.len);
      if (l.at_end ? !u.ends_with(lit) : !contains(u, lit)) return false;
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

static_assert(kNoTokenRequest == 0 && kNoTokenPage == kTypeBits && kNoTokenOverride == 2 * kTypeBits,
              "no-token lists follow Query::Table order");

// Gathers the candidates of one table into the scratch and returns their
// count: every entry the address's probes reach whose types, party, head
// bytes and literal allow it. Each stage keeps or drops its items by
// arithmetic rather than by a branch where it can: whether a probe hits or
// an entry passes is unpredictable, and on this path mispredicted branches
// cost more than everything else.
std::size_t Query::gather(Table which, Ctx& c) {
  EngineMatcher::State& s = st;
  const auto t = static_cast<std::size_t>(which);
  const std::span<const Slot> tables[] = {v.request_table, v.page_table, v.override_table};
  const std::span<const Slot> table = tables[t];
  const int no_token_base = kTypeBits * static_cast<int>(t);
  const std::uint64_t* bits = e.key_bits_[t].data();
  const std::uint64_t bits_mask = e.key_bits_[t].size() - 1;
  if (s.hits.size() < s.n_probes + 1) s.hits.resize(s.n_probes + 1);
  Probe* hits = s.hits.data();
  std::size_t nh = 0;
  for (const Probe& p : std::span(s.probes.data(), s.n_probes)) {
    hits[nh] = p;
    const std::uint64_t want = key_bits_of(p.key);
    nh += (bits[key_bits_word(p.key) & bits_mask] & want) == want;
  }
  // At most one list per hit and per type.
  if (s.lists.size() < nh + kTypeBits) s.lists.resize(nh + kTypeBits);
  EngineMatcher::State::ListRef* lists = s.lists.data();
  std::size_t n_lists = 0;
  for (std::size_t i = 0; i < nh; ++i) {
    if (const std::uint32_t* list = lookup(table, hits[i].key)) lists[n_lists++] = {list, hits[i].pos};
  }
  for (std::uint32_t b = c.type_bits & ((1u << kTypeBits) - 1); b; b &= b - 1) {
    std::uint32_t off = v.no_token[no_token_base + __builtin_ctz(b)];
    if (off != 0) lists[n_lists++] = {&v.ids[off], kNoPosition};
  }
  // An entry fails on any meta bit in `reject`: its types leave out this
  // request's, or its party rule does not hold.
  const bool tp = third_party(c);
  const bool same_host = c.src_known && Query::same_host(c);
  const std::uint32_t reject =
      (tp ? kMetaFirstParty : kMetaThirdParty) | (same_host ? kMetaStrict3p : kMetaStrict1p) | c.reject;
  const char* url = c.url.data();
  const std::int64_t last_head = static_cast<std::int64_t>(c.url.size() + kUrlPadding - 4);
  std::size_t nc = 0;
  // Kept in locals: stores through `cands` could otherwise be taken to
  // change the vector itself.
  EngineMatcher::State::Cand* cands = s.cands.data();
  std::size_t cap = s.cands.size();
  const std::uint32_t type_bits = c.type_bits;
  const std::size_t url_len = c.url.size();
  for (const EngineMatcher::State::ListRef& l : std::span(lists, n_lists)) {
    if (!(l.list[1] & type_bits)) continue;
    const std::uint32_t head = l.list[0];
    const std::uint32_t* entries = l.list + kListHeaderWords;
    // A list kept one sublist per type is walked for each of the query's
    // types: a request has one, a page several.
    struct Run {
      const std::uint32_t* entry;
      std::uint32_t n;
    } runs[kTypeBits];
    int n_runs = 0;
    if (!(head & kListByType)) {
      runs[n_runs++] = {entries, head};
    } else {
      for (std::uint32_t t = type_bits & ((1u << kTypeBits) - 1); t; t &= t - 1) {
        const std::uint32_t d = entries[__builtin_ctz(t)];
        runs[n_runs++] = {entries + kTypeBits + (d >> 16) * kEntryWords, d & 0xffff};
      }
    }
    const std::uint32_t stored = head & ~kListByType;
    if (cap < nc + stored + 1) {
      s.cands.resize(2 * (nc + stored + 1));
      cands = s.cands.data();
      cap = s.cands.size();
    }
    const bool positioned = l.pos != kNoPosition;
    for (int r = 0; r < n_runs; ++r) {
      const std::uint32_t* entry = runs[r].entry;
      for (std::uint32_t k = 0; k < runs[r].n; ++k, entry += kEntryWords) {
        const std::uint32_t meta = entry[1];
        // Most entries fail here, on types or party: nothing else is read.
        if (!(meta & type_bits) | ((meta & reject) != 0)) continue;
        const std::uint32_t head_mask = positioned ? (meta >> kMetaHeadMaskShift) & 15 : 0;
        bool ok;
        if (head_mask) {
          // Head bytes past the end meet the zero padding, which no pattern holds.
          std::int64_t at = std::int64_t{l.pos} + static_cast<std::int8_t>(meta >> kMetaHeadOffsetShift);
          const bool in_range = at >= 0 && at <= last_head;
          at = in_range ? at : 0;
          ok = in_range &
               ((load_word32(url + at) & kHeadMasks[head_mask]) == (entry[2] & kHeadMasks[head_mask]));
        } else if (entry[2]) {
          // Without head bytes, the entry may name a literal the address
          // holds somewhere, or a length it reaches.
          const std::uint32_t w = entry[2];
          ok = (w & 0xff) ? has_literal(url, url_len, w) : url_len >= (w >> 8);
        } else {
          ok = true;
        }
        cands[nc] = {entry[0], l.pos, meta};
        nc += ok;
      }
    }
  }
  return nc;
}

std::int64_t Query::first_block(std::size_t n, Ctx& c, bool important_only) {
  const EngineMatcher::State::Cand* cands = st.cands.data();
  // The first match decides, except that an $important one found later wins.
  std::int64_t first = -1;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t meta = cands[i].meta;
    if (meta & kMetaException) continue;
    const bool important = meta & kMetaImportant;
    if ((first >= 0 || important_only) && !important) continue;
    if (!test(cands[i].id, c, cands[i].pos)) continue;
    if (important) return cands[i].id;
    first = cands[i].id;
  }
  return first;
}

bool Query::any_exception(std::size_t n, Ctx& c) {
  const EngineMatcher::State::Cand* cands = st.cands.data();
  for (std::size_t i = 0; i < n; ++i) {
    if ((cands[i].meta & kMetaException) && test(cands[i].id, c, cands[i].pos)) return true;
  }
  return false;
}

Verdict EngineMatcher::check(const Request& r) {
  const Engine& e = *engine_;
  const EngineView& v = *e.view_;
  Query m{e, v, *state_};
  // A page that lifts generic blocking turns away every rule not limited to
  // some sites, host-only ones included. Asked before the request's own
  // query, which the page's would overwrite.
  const bool generic_off = (r.enclosing & kExceptGenericblock) ||
                           (e.genericblock_ && r.type != RequestType::kDocument &&
                            (m.page_exceptions(r.source) & kPageGenericblock));
  Query::Ctx c;
  if (!m.prepare(r.url, r.source, 1u << static_cast<unsigned>(r.type), state_->url, c)) {
    return Verdict::kNoMatch;
  }
  c.method = method_bit(r.method);
  if (generic_off) c.reject = kMetaGeneric;
  m.collect_probes(c);

  // Host-only rules carry every type but the top-level document.
  const bool host_rules = r.type != RequestType::kDocument;
  bool blocked = false;
  for (int i = 0; host_rules && !generic_off && !blocked && i < c.n_host; ++i) {
    std::uint64_t h = c.host_h[i];
    blocked = host_bit(e.host_bits_, h) && Query::host_set_has(v.block_hosts, h);
  }
  // One walk of one table gathers the blocking rules, $important ones among
  // them, and the exceptions; an address blocked by its host only asks
  // whether an $important rule applies too, and its smaller table holds
  // only those and the exceptions.
  const std::size_t n = m.gather(blocked ? Query::Table::kOverride : Query::Table::kRequest, c);
  const std::int64_t hit = m.first_block(n, c, blocked);
  if (hit >= 0 && (v.filters[hit].flags & kImportant)) return Verdict::kImportant;
  if (!blocked && hit < 0) return Verdict::kNoMatch;

  bool excepted = false;
  for (int i = 0; host_rules && !excepted && i < c.n_host; ++i) {
    excepted = Query::host_set_has(v.exc_hosts, c.host_h[i]);
  }
  if (excepted || m.any_exception(n, c)) return Verdict::kExcepted;

  // A page allowed as a whole ($document exception) lets its requests
  // through. The query's source entry holds its bits once they are known.
  if (r.enclosing & kExceptDocument) return Verdict::kExcepted;
  if (c.src_known && r.type != RequestType::kDocument) {
    const State::Source& src = *state_->source;
    const std::uint32_t page = src.have_page_bits ? src.page_bits : m.page_exceptions(r.source);
    if (page & kTypeDocument) return Verdict::kExcepted;
  }
  return Verdict::kBlocked;
}

std::uint8_t EngineMatcher::page_exceptions(std::string_view page_url) {
  Query m{*engine_, *engine_->view_, *state_};
  const std::uint32_t page = m.page_exceptions(page_url);
  static constexpr std::pair<std::uint32_t, PageException> kBits[] = {
      {kTypeDocument, kExceptDocument},           {kTypeElemhide, kExceptElemhide},
      {kTypeGenerichide, kExceptGenerichide},     {kTypeSpecifichide, kExceptSpecifichide},
      {kPageGenericblock, kExceptGenericblock}};
  std::uint8_t out = 0;
  for (const auto& [from, to] : kBits) out |= (page & from) ? to : 0;
  return out;
}

std::uint32_t Query::page_exceptions(std::string_view page_url) {
  EngineMatcher::State& s = st;
  for (const EngineMatcher::State::Source& src : s.sources) {
    if (src.valid && src.have_page_bits && src.address == page_url) return src.page_bits;
  }
  Ctx c;
  if (v.page_table.empty() || !prepare(page_url, page_url, kPageQueryTypes, s.url, c)) return 0;
  EngineMatcher::State::Source& src = *s.source;  // the page's own entry
  if (!src.have_page_bits) {
    std::uint32_t bits = 0;
    collect_probes(c);
    const std::size_t n = gather(Table::kPage, c);
    for (std::size_t i = 0; i < n; ++i) {
      const EngineMatcher::State::Cand& cand = s.cands[i];
      const std::uint32_t types = table_types(v.filters[cand.id].types, false) & c.type_bits;
      if ((types & ~bits) && test(cand.id, c, cand.pos)) bits |= types;
    }
    src.page_bits = bits;
    src.have_page_bits = true;
  }
  return src.page_bits;
}

}  // namespace tovra::blocker
