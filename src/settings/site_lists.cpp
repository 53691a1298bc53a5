#include "settings/site_lists.h"

#include <cstddef>

namespace tovra {
namespace {

// The longest name DNS carries; a longer one has no registrable domain to
// look up, so it can only be named exactly.
constexpr std::size_t kMaxHostName = 253;

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// "example.com." names the same host as "example.com".
std::string_view without_root_dot(std::string_view name) {
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  return name;
}

// True when `name` is `parent` or a name below it, on label boundaries.
bool at_or_below(std::string_view name, std::string_view parent) {
  if (parent.empty() || name.size() < parent.size()) return false;
  const std::size_t cut = name.size() - parent.size();
  return iequals(name.substr(cut), parent) && (cut == 0 || name[cut - 1] == '.');
}

}  // namespace

bool site_list_covers(const std::vector<std::string>& entries, std::string_view host,
                      RegistrableDomainFn registrable) {
  host = without_root_dot(host);
  if (host.empty()) return false;
  // The suffix list reads lower-case names only; a buffer on the stack keeps
  // this free of allocation, as it runs for every request.
  char lowered[kMaxHostName];
  const bool placeable = host.size() <= kMaxHostName;
  if (placeable) {
    for (std::size_t i = 0; i < host.size(); ++i) lowered[i] = ascii_lower(host[i]);
    host = std::string_view(lowered, host.size());
  }
  std::string_view site;  // the host's registrable domain, looked up on first need
  for (const std::string& stored : entries) {
    const std::string_view entry = without_root_dot(stored);
    if (entry.empty()) continue;
    if (iequals(entry, host)) return true;
    if (!placeable || !at_or_below(host, entry)) continue;
    if (site.empty()) site = registrable(host);
    // The registrable domain is one label below the host's public suffix, so
    // an entry at or below it is never a public suffix itself, and a host
    // that has none (an address, a suffix) is covered only by its own name.
    if (at_or_below(entry, site)) return true;
  }
  return false;
}

}  // namespace tovra
