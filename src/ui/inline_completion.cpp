#include "ui/inline_completion.h"

#include <cstdint>

#include "core/url.h"
#include "data/data_store.h"

namespace tovra {
namespace {

struct Host {
  std::string name;  // as it completes: lower case, "www." only when typed
  std::uint64_t visits = 0;
};

}  // namespace

std::string inline_host_completion(std::string_view typed, const std::vector<Visit>& history,
                                   const std::vector<Bookmark>& bookmarks) {
  if (typed.empty() || typed.find_first_of(" \t\n/?#@") != std::string_view::npos) return {};
  if (typed.find("://") != std::string_view::npos) return {};
  std::string want;
  for (char c : typed) want += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  const bool typed_www = want.starts_with("www.") || std::string_view("www.").starts_with(want);

  std::vector<Host> hosts;
  auto consider = [&](std::string_view url, std::uint64_t visits) {
    UrlParts p = parse_url(url);
    if (!p.has_host()) return;
    // The port belongs to the site a user types: localhost:3000 is not localhost:8080.
    std::string h = p.lower_host();
    if (!p.port.empty()) h += ":" + std::string(p.port);
    if (!typed_www && h.starts_with("www.")) h.erase(0, 4);
    if (h.size() <= want.size() || !h.starts_with(want)) return;
    for (auto& known : hosts) {
      if (known.name == h) {
        known.visits += visits;
        return;
      }
    }
    hosts.push_back({std::move(h), visits});
  };
  for (const auto& v : history) consider(v.url, v.n);
  for (const auto& b : bookmarks) consider(b.url, 1);

  const Host* best = nullptr;
  for (const auto& h : hosts) {
    if (!best || h.visits > best->visits || (h.visits == best->visits && h.name.size() < best->name.size()))
      best = &h;
  }
  return best ? best->name.substr(want.size()) : std::string();
}

}  // namespace tovra
