#pragma once
// The filter lists and resources kept in the data directory, the compiled
// engine cache beside them, and their refresh from the publishers.
//
// Thread rules: the loop loads the cache at start-up (a few milliseconds);
// every build runs on the list refresh thread, which hands the finished
// engine to the loop through the slot's EngineHandoff and says so with
// EngineReload. The cache file is only ever replaced by rename, so a reader
// never sees half of one.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "blocker/engine_slot.h"

namespace tovra {
class Clock;
class EventProxy;
namespace net {
class Fetcher;
}  // namespace net
}  // namespace tovra

namespace tovra::blocker {

enum class Publisher { kEasyList, kUblock, kRaw };

struct ListSource {
  std::string_view file;
  Publisher publisher;
  std::string_view path;
};

// Refresh order and build order.
inline constexpr std::array<ListSource, 6> FILTER_LISTS = {{
    {"easylist.txt", Publisher::kEasyList, "/easylist/easylist.txt"},
    {"easyprivacy.txt", Publisher::kEasyList, "/easylist/easyprivacy.txt"},
    {"ublock-filters.txt", Publisher::kUblock, "/uAssets/filters/filters.txt"},
    {"ublock-privacy.txt", Publisher::kUblock, "/uAssets/filters/privacy.txt"},
    {"ublock-badware.txt", Publisher::kUblock, "/uAssets/filters/badware.txt"},
    {"annoyances-cookies.txt", Publisher::kUblock, "/uAssets/filters/annoyances-cookies.txt"},
}};
inline constexpr ListSource RESOURCES_SOURCE = {"resources.json", Publisher::kRaw,
                                                "/brave/adblock-resources/master/dist/resources.json"};
inline constexpr std::string_view kEngineCacheFile = "engine2.bin";

// Base addresses the paths above are appended to.
struct ListBases {
  std::string easylist = "https://easylist.to";
  std::string ublock = "https://ublockorigin.github.io";
  std::string raw = "https://raw.githubusercontent.com";
  const std::string& of(Publisher p) const {
    return p == Publisher::kEasyList ? easylist : p == Publisher::kUblock ? ublock : raw;
  }
};

inline constexpr std::int64_t kFreshSeconds = 259'200;       // three days
inline constexpr std::size_t kMaxListBytes = 10'485'760;      // 10 MiB
inline constexpr std::size_t kMinListBytes = 1'001;           // 1000 bytes or fewer is no list

// "<data_dir>/lists", created (with parents) on every call; failures ignored.
std::string lists_dir(const std::string& data_dir);

// The lists uBlock Origin's own project publishes (its filters, privacy,
// badware and cookie-notice lists) may use permission-1 resources, the
// trusted scriptlets; a list of ours that is not among them may not.
std::uint8_t list_permission(std::string_view file_name);

// The filter lists of a folder, read in build order; missing and invalid
// ones are left out. `inputs` view into `texts`.
struct ListTexts {
  std::vector<std::string> texts;
  std::vector<ListInput> inputs;
};
ListTexts read_lists(const std::string& folder);

// The cache image of a lists folder, when it is no older than the newest
// list (without resources). Not found without a list, without a cache or
// with one older than the lists; otherwise what Engine::load_file says.
Result<std::unique_ptr<Engine>> load_cache(const std::string& lists_folder);

// load_cache() with the folder's resources.
Result<std::unique_ptr<Engine>> load_cached_engine(const std::string& lists_folder);

// A new engine from the folder's lists, with its resources, written as the
// folder's cache (a failed write is traced: it costs a rebuild next start).
// Not found when no list is readable. Hundreds of milliseconds on the real
// lists: never on the loop.
Result<std::unique_ptr<Engine>> build_engine(const std::string& lists_folder);

// Start-up, on the loop: installs the cached engine; when there is no usable
// cache (the reason goes to the trace) builds one from the lists, so no page
// loads unfiltered; with no readable list the slot stays as it was. Builds
// after a list refresh happen on the refresh thread (see refresh_lists).
void load_engine(EngineSlot& slot, const std::string& data_dir);

// Reads resources.json into the engine; a missing or invalid file leaves it
// without resources. REQUIRES: the engine is not yet shared.
void load_resources(Engine& engine, const std::string& lists_folder);

// One refresh pass, the body of the list refresh thread. First, when the
// lists on disk have no usable cache (the loop then started without an
// engine), it builds their engine and offers it. Then, with blocking on, it
// fetches each stale file in order; if anything changed, it offers the
// engine of the new files (built, or the cache with new resources). Each
// offer is followed by one EngineReload. Returns whether a file changed.
bool refresh_lists(bool block_ads, const std::string& data_dir, net::Fetcher& fetcher,
                   const Clock& clock, EventProxy& proxy, EngineHandoff& handoff,
                   const ListBases& bases = {});

// True when the bytes are well-formed UTF-8.
bool valid_utf8(std::string_view text);

}  // namespace tovra::blocker
