#include "blocker/permissions.h"

#include "blocker/request_filter.h"
#include "settings/settings.h"

namespace tovra::blocker {

std::string permission_site(std::string_view uri) {
  std::size_t p = uri.find("://");
  std::string_view rest = p == std::string_view::npos ? uri : uri.substr(p + 3);
  rest = rest.substr(0, rest.find_first_of("/:?#"));
  while (rest.substr(0, 4) == "www.") rest.remove_prefix(4);
  std::string out(rest);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

PermissionDecision permission_decision(const PublishedSettings& s, std::string_view uri, int kind) {
  const std::string site = permission_site(uri);
  const bool deny_location = s.deny_location.load(std::memory_order_relaxed);
  switch (kind) {
    case kPermissionMicrophone:
    case kPermissionCamera:
      return in_site_list(s, SiteList::kAllowMedia, site) ? PermissionDecision::kAllow
                                                          : PermissionDecision::kDeny;
    case kPermissionGeolocation:
      if (deny_location) return PermissionDecision::kDeny;
      return in_site_list(s, SiteList::kAllowLocation, site) ? PermissionDecision::kAllow
                                                             : PermissionDecision::kDeny;
    case kPermissionNotifications:
      return deny_location ? PermissionDecision::kDeny : PermissionDecision::kUndecided;
    case kPermissionOtherSensors:
    case kPermissionClipboardRead:
      return PermissionDecision::kDeny;
    default:
      return PermissionDecision::kUndecided;
  }
}

}  // namespace tovra::blocker
