#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstdio>
#include <functional>
#include <string>

#include "blocker/engine/engine.h"
#include "blocker/engine/engine_format.h"
#include "core/files.h"

namespace tovra::blocker {
namespace {

constexpr std::string_view kList =
    "||ads.com^\n/banner/*/img^$image,domain=site.com|~x.site.com\n@@||ads.com/ok^\n"
    "/\\/[0-9a-f]{8}\\.js$/$script\nsite.com##.ad\nsite.com##+js(noop)\n@@||page.org^$elemhide\n";

std::string image() {
  ListInput in{kList, 0};
  return std::string(Engine::build(std::span<const ListInput>(&in, 1))->serialized());
}

void expect_same_decisions(std::shared_ptr<const Engine> engine) {
  EngineMatcher e(std::move(engine));
  EXPECT_TRUE(e.matches({"https://ads.com/a", "https://s.org/", RequestType::kImage}));
  EXPECT_FALSE(e.matches({"https://ads.com/ok/a", "https://s.org/", RequestType::kImage}));
  EXPECT_TRUE(e.matches({"https://c.net/banner/1/img?x", "https://site.com/", RequestType::kImage}));
  EXPECT_FALSE(e.matches({"https://c.net/banner/1/img?x", "https://x.site.com/", RequestType::kImage}));
  EXPECT_TRUE(e.matches({"https://c.net/0123abcd.js", "https://s.org/", RequestType::kScript}));
  ASSERT_EQ(e.cosmetic_resources("https://site.com/").hide_selectors.size(), 1u);
}

TEST(EngineImage, RoundTripKeepsEveryDecision) {
  const std::string bytes = image();
  auto back = Engine::deserialize(bytes);
  ASSERT_TRUE(back.is_ok()) << back.status().to_string();
  EXPECT_EQ((*back)->serialized(), bytes);
  expect_same_decisions(std::move(back).value());

  std::string path = files::join(files::temp_dir(), "tovra-engine-image-test.bin");
  ASSERT_TRUE(files::write(path, bytes).is_ok());
  auto mapped = Engine::load_file(path);
  files::remove(path);
  ASSERT_TRUE(mapped.is_ok()) << mapped.status().to_string();
  expect_same_decisions(std::move(mapped).value());
}

// Rejected bytes say why; the checksum stops any change to the body.
TEST(EngineImage, RejectsBytesItDidNotWriteSayingWhy) {
  const std::string bytes = image();
  struct Case {
    std::string bytes;
    std::string reason;
  };
  std::string flipped = bytes;
  flipped[bytes.size() / 2] = static_cast<char>(flipped[bytes.size() / 2] ^ 0x10);
  std::string other_version = bytes;
  other_version[8] = static_cast<char>(other_version[8] + 1);  // the format version
  const Case cases[] = {
      {bytes.substr(0, bytes.size() - 8), "truncated or overlong"},
      {bytes + std::string(8, '\0'), "truncated or overlong"},
      {bytes.substr(0, 40), "truncated: 40 bytes"},
      {"", "truncated: 0 bytes"},
      {bytes.substr(0, bytes.size() - 3), "not a whole number"},
      {flipped, "checksum mismatch"},
      {other_version, "format version " + std::to_string(kFormatVersion + 1) + ", this build reads " +
                          std::to_string(kFormatVersion)},
      {std::string(bytes.size(), 'x'), "not an engine image"},
  };
  for (const Case& c : cases) {
    auto e = Engine::deserialize(c.bytes);
    ASSERT_FALSE(e.is_ok()) << c.reason;
    EXPECT_TRUE(e.status().is_corruption()) << e.status().to_string();
    EXPECT_NE(e.status().message().find(c.reason), std::string::npos) << e.status().to_string();
  }
}

TEST(EngineImage, FileFailuresAreToldApart) {
  EXPECT_TRUE(Engine::load_file("/nonexistent/engine2.bin").status().is_not_found());
  EXPECT_TRUE(Engine::load_file(files::temp_dir()).status().is_io_error());
  std::string path = files::join(files::temp_dir(), "tovra-engine-image-short.bin");
  ASSERT_TRUE(files::write(path, "short").is_ok());
  auto e = Engine::load_file(path);
  files::remove(path);
  EXPECT_TRUE(e.status().is_corruption());
  EXPECT_NE(e.status().message().find(path), std::string::npos) << e.status().to_string();
}

// An image changed past its header and sealed again with a correct checksum:
// the bounds checks behind the checksum must still refuse it, naming the
// section at fault.
struct Image {
  Header& header() { return *reinterpret_cast<Header*>(bytes.data()); }
  char* body() { return bytes.data() + sizeof(Header); }
  template <typename T>
  T* section(Section s) {
    return reinterpret_cast<T*>(body() + header().sections[s].off);
  }
  std::size_t count(Section s, std::size_t item) const {
    return reinterpret_cast<const Header*>(bytes.data())->sections[s].size / item;
  }
  Status reseal_and_load() {
    header().body_hash = XXH3_64bits(body(), header().body_size);
    return Engine::deserialize(bytes).status();
  }
  std::string bytes;
};

TEST(ResealedImage, BoundsChecksNameTheFault) {
  Image t{image()};
  struct Case {
    const char* what;
    std::function<void(Image&)> corrupt;
    std::string reason;
  };
  const std::size_t request_slots = t.count(kSecRequestTable, sizeof(Slot));
  auto first_used = [](Image& t, Section s) -> Slot& {
    Slot* slots = t.section<Slot>(s);
    std::size_t i = 0;
    while (slots[i].key == 0) ++i;
    return slots[i];
  };
  const Case cases[] = {
      {"section past the body", [](Image& t) { t.header().sections[kSecPool].size = 1u << 30; },
       "section pool"},
      {"misaligned section", [](Image& t) { t.header().sections[kSecIds].off += 4; },
       "section ids misaligned"},
      {"pattern past the pool", [](Image& t) { t.section<NetFilter>(kSecFilters)[0].pattern_off = 1u << 30; },
       "filter 0: pattern out of the pool"},
      {"unknown pattern kind", [](Image& t) { t.section<NetFilter>(kSecFilters)[0].kind = 9; },
       "filter 0: unknown pattern kind 9"},
      {"regex count past the info", [](Image& t) { t.header().regex_count += 1; }, "regex count"},
      {"table not a power of two",
       [](Image& t) { t.header().sections[kSecRequestTable].size -= sizeof(Slot); },
       "request table: " + std::to_string(request_slots - 1) + " slots, not a power of two"},
      {"table with no empty slot",
       [](Image& t) {
         Slot* slots = t.section<Slot>(kSecPageTable);
         for (std::size_t i = 0; i < t.count(kSecPageTable, sizeof(Slot)); ++i) {
           if (slots[i].key == 0) slots[i] = {0x5eed + static_cast<std::uint32_t>(i), slots[i].list_off};
         }
       },
       "page table: no empty slot"},
      // A probe ends at an empty slot: a host table without one would make
      // every lookup of a missing host loop for ever.
      {"host table with no empty slot",
       [](Image& t) {
         auto* hosts = t.section<std::uint64_t>(kSecBlockHosts);
         for (std::size_t i = 0; i < t.count(kSecBlockHosts, sizeof(std::uint64_t)); ++i)
           if (hosts[i] == 0) hosts[i] = 0x5eed0000 + i;
       },
       "block hosts: no empty slot"},
      {"cosmetic host table with no empty slot",
       [](Image& t) {
         HostSlot* slots = t.section<HostSlot>(kSecCosHosts);
         for (std::size_t i = 0; i < t.count(kSecCosHosts, sizeof(HostSlot)); ++i)
           if (slots[i].key == 0) slots[i] = HostSlot{0x5eed0000 + i, 0, 0};
       },
       "cosmetic hosts: no empty slot"},
      {"list past the ids", [&](Image& t) { first_used(t, kSecRequestTable).list_off = 1u << 30; },
       "request table: slot"},
      {"entry naming a missing filter",
       [&](Image& t) {
         std::uint32_t* ids = t.section<std::uint32_t>(kSecIds);
         ids[first_used(t, kSecOverrideTable).list_off + kListHeaderWords] = 1u << 30;
       },
       "override table: slot"},
      {"entry meta disagreeing with its rule",
       [&](Image& t) {
         std::uint32_t* ids = t.section<std::uint32_t>(kSecIds);
         ids[first_used(t, kSecRequestTable).list_off + kListHeaderWords + 1] ^= kMetaThirdParty;
       },
       "meta bits disagree"},
      {"no-token list count", [](Image& t) { t.header().sections[kSecNoToken].size -= 4; },
       "no-token lists"},
      {"selector past the pool", [](Image& t) { t.section<StrRef>(kSecSelectors)[0].len = 1u << 30; },
       "selector 0 out of the pool"},
      {"scriptlet past the pool", [](Image& t) { t.section<ScriptletRef>(kSecScriptlets)[0].off = 1u << 30; },
       "scriptlet 0 out of the pool"},
      {"cosmetic entries past their section",
       [](Image& t) {
         HostSlot* slots = t.section<HostSlot>(kSecCosHosts);
         for (std::size_t i = 0; i < t.count(kSecCosHosts, sizeof(HostSlot)); ++i) {
           if (slots[i].key) slots[i].count = 1u << 30;
         }
       },
       "cosmetic hosts: slot"},
      {"cosmetic entry naming a missing rule",
       [](Image& t) { t.section<std::uint32_t>(kSecCosEntries)[0] = kEntryIdMask; },
       "cosmetic entries: entry 0"},
  };
  const std::string original = t.bytes;
  for (const Case& c : cases) {
    t.bytes = original;
    c.corrupt(t);
    const Status s = t.reseal_and_load();
    EXPECT_TRUE(s.is_corruption()) << c.what << ": " << s.to_string();
    EXPECT_NE(s.message().find(c.reason), std::string::npos) << c.what << ": " << s.to_string();
  }
  t.bytes = original;
  EXPECT_TRUE(t.reseal_and_load().is_ok());
}

}  // namespace
}  // namespace tovra::blocker
