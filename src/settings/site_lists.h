#pragma once
// What an entry of a per-site list (shields off, scripts off, allow media,
// allow location) stands for.
#include <string>
#include <string_view>
#include <vector>

namespace tovra {

// The registrable domain of a lower-case host without a trailing dot
// ("a.b.example.co.uk" -> "example.co.uk"), as a view into `host`; the host
// itself when it has none (an address, a public suffix, a name the list
// cannot place). The public suffix list lives above this layer, so whoever
// asks supplies it.
using RegistrableDomainFn = std::string_view (*)(std::string_view host);

// True when some entry covers `host`: the entry is the host, or the host lies
// below it and the entry is at or below the host's registrable domain. So a
// choice made on one site under a shared suffix ("me.github.io",
// "shop.co.uk") stays with that site, and an entry that is itself a public
// suffix covers only that exact name. Letter case and one trailing dot on
// either side are ignored; empty names cover nothing.
bool site_list_covers(const std::vector<std::string>& entries, std::string_view host,
                      RegistrableDomainFn registrable);

}  // namespace tovra
