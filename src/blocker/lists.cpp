#include "blocker/lists.h"

#include <sys/stat.h>

#include <optional>
#include <vector>

#include "api/events.h"
#include "blocker/engine/resources.h"
#include "core/clock.h"
#include "core/files.h"
#include "core/trace.h"
#include "net/fetch.h"

namespace tovra::blocker {
namespace {

// Modification time in nanoseconds, or nothing when it cannot be read.
std::optional<std::int64_t> mtime_ns(const std::string& path) {
  struct stat st {};
  // A directory or other non-regular file under this name counts as missing, just as a failed stat
  // does.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

}  // namespace

bool valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int n;
    std::uint32_t cp;
    // The high bits of the lead byte give n, the number of continuation bytes, and its low bits
    // start the code point. A stray continuation byte such as 0x80 fits no pattern and fails.
    if ((c & 0xe0) == 0xc0) {
      n = 1;
      cp = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      n = 2;
      cp = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // p[n] must exist: for a three-byte form n is 2, so at least three bytes have to remain.
    if (end - p <= n) return false;
    for (int i = 1; i <= n; ++i) {
      if ((p[i] & 0xc0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
      cp = (cp << 6) | (p[i] & 0x3f);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) ||
        cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
      return false;
    }
    p += n + 1;
  }
  return true;
}

std::string lists_dir(const std::string& data_dir) {
  std::string dir = files::join(data_dir, "lists");
  files::make_dirs(dir);
  return dir;
}

std::uint8_t list_permission(std::string_view file_name) {
  // By who publishes the list, not by its name: the cookie-notice list comes
  // from the same project as the filters (and holds most of the trusted
  // scriptlets, which click its banners' refusal buttons).
  for (const ListSource& l : FILTER_LISTS) {
    if (l.file == file_name) return l.publisher == Publisher::kUblock ? 1 : 0;
  }
  return 0;
}

void load_resources(Engine& engine, const std::string& dir) {
  auto text = files::read(files::join(dir, RESOURCES_SOURCE.file));
  if (!text || !valid_utf8(*text)) {
    engine.use_resources(nullptr);
    return;
  }
  std::optional<Resources> parsed = Resources::parse(*text);
  engine.use_resources(parsed ? std::make_shared<const Resources>(std::move(*parsed)) : nullptr);
  if (const std::vector<std::string>& missing = engine.missing_scriptlets(); !missing.empty()) {
    std::string names;
    for (std::size_t i = 0; i < missing.size() && i < 10; ++i) names += (i ? ", " : "") + missing[i];
    if (missing.size() > 10) names += ", ...";
    trace("scriptlets without a resource: " + std::to_string(missing.size()) + " (" + names + ")");
  }
}

ListTexts read_lists(const std::string& folder) {
  ListTexts out;
  out.texts.reserve(FILTER_LISTS.size());  // inputs view into the strings: no reallocation
  for (const ListSource& l : FILTER_LISTS) {
    auto text = files::read(files::join(folder, l.file));
    if (!text || !valid_utf8(*text)) continue;
    out.texts.push_back(std::move(*text));
    // The view must be of the string inside texts, since the local one has been moved from. Moving
    // the whole ListTexts keeps the views good; the inputs of a copy would still point into the
    // original.
    out.inputs.push_back({out.texts.back(), list_permission(l.file)});
  }
  return out;
}

namespace {

// The newest list's modification time, or nothing without a list.
std::optional<std::int64_t> newest_list(const std::string& dir) {
  std::optional<std::int64_t> latest;
  for (const ListSource& l : FILTER_LISTS) {
    // One list newer than the cache is enough to outdate it, hence the maximum; absent lists are
    // skipped.
    if (auto t = mtime_ns(files::join(dir, l.file)); t && (!latest || *t > *latest)) latest = t;
  }
  return latest;
}

Result<std::unique_ptr<Engine>> with_resources(Result<std::unique_ptr<Engine>> e, const std::string& dir) {
  if (e.is_ok()) load_resources(*e.value(), dir);
  return e;
}

// Leaves the engine for the loop and tells it.
void offer(Result<std::unique_ptr<Engine>> e, EngineHandoff& handoff, EventProxy& proxy) {
  if (!e.is_ok()) return;
  // The engine goes in before the event is posted: a loop that woke first would find nothing to
  // take, and no second event would follow for it.
  handoff.offer(std::move(e).value());
  proxy.post(AppEvent::engine_reload());
}

}  // namespace

Result<std::unique_ptr<Engine>> load_cache(const std::string& dir) {
  const std::optional<std::int64_t> latest = newest_list(dir);
  if (!latest) return Status::not_found("no filter list in " + dir);
  const std::string cache = files::join(dir, kEngineCacheFile);
  const std::optional<std::int64_t> built = mtime_ns(cache);
  if (!built) return Status::not_found("no cache " + cache);
  // Equal times count as fresh. resources.json plays no part here, as newest_list looks at
  // FILTER_LISTS alone.
  if (*built < *latest) return Status::invalid_argument(cache + " is older than the lists");
  return Engine::load_file(cache);
}

Result<std::unique_ptr<Engine>> load_cached_engine(const std::string& dir) {
  return with_resources(load_cache(dir), dir);
}

Result<std::unique_ptr<Engine>> build_engine(const std::string& dir) {
  const ListTexts lists = read_lists(dir);
  if (lists.inputs.empty()) return Status::not_found("no readable filter list in " + dir);
  std::unique_ptr<Engine> e = Engine::build(lists.inputs);
  if (!e) return Status::corruption("the engine refused the image it built");
  trace_status("engine cache", files::write_atomic(files::join(dir, kEngineCacheFile), e->serialized()));
  return with_resources(std::move(e), dir);
}

void load_engine(EngineSlot& slot, const std::string& data_dir) {
  const std::string dir = lists_dir(data_dir);
  Result<std::unique_ptr<Engine>> e = load_cached_engine(dir);
  if (!e.is_ok()) {
    // No cache yet is the first start, not a fault worth a trace line.
    if (!e.status().is_not_found()) trace_status("engine cache", e.status()).ignore_error();
    // Without a cache the first pages would load unfiltered while the refresh
    // thread builds, so this one build (first start, new format) stays here.
    e = build_engine(dir);
    if (!e.is_ok()) {
      if (!e.status().is_not_found()) trace_status("filter lists", e.status()).ignore_error();
      return;
    }
  }
  slot.install(std::move(e).value());
}

bool refresh_lists(bool block_ads, const std::string& data_dir, net::Fetcher& fetcher, const Clock& clock,
                   EventProxy& proxy, EngineHandoff& handoff, const ListBases& bases) {
  const std::string dir = lists_dir(data_dir);
  // Before the network is asked, which may take minutes: the engine the
  // loop could not load from the cache.
  if (!load_cache(dir).is_ok()) offer(build_engine(dir), handoff, proxy);
  if (!block_ads) return false;
  const std::int64_t now = clock.unix_seconds();
  // Whether the file was replaced.
  auto refresh = [&](const ListSource& src) {
    const std::string path = files::join(dir, src.file);
    if (auto t = mtime_ns(path)) {
      std::int64_t age = now - *t / 1'000'000'000;
      if (age >= 0 && age < kFreshSeconds) return false;
    }
    Result<std::string> body = fetcher.get(bases.of(src.publisher) + std::string(src.path), {.max_bytes = kMaxListBytes});
    // A list that cannot be fetched now keeps the copy on disk until the next pass.
    if (!body) {
      trace_status("filter list", body.status()).ignore_error();
      return false;
    }
    if (!valid_utf8(*body) || body->size() < kMinListBytes) return false;
    return trace_status("filter list", files::write_atomic(path, *body)).is_ok();
  };
  bool lists_changed = false;
  for (const ListSource& l : FILTER_LISTS) lists_changed |= refresh(l);
  const bool resources_changed = refresh(RESOURCES_SOURCE);
  if (lists_changed) {
    offer(build_engine(dir), handoff, proxy);
  } else if (resources_changed) {
    // New resources alone keep the cache.
    Result<std::unique_ptr<Engine>> e = load_cached_engine(dir);
    offer(e.is_ok() ? std::move(e) : build_engine(dir), handoff, proxy);
  }
  return lists_changed || resources_changed;
}

}  // namespace tovra::blocker
