#include "blocker/permissions.h"

#include "blocker/request_filter.h"
#include "core/url.h"
#include "settings/settings.h"

namespace tovra::blocker {

PermissionDecision permission_decision(const PublishedSettings& s, std::string_view uri, int kind) {
  const std::string site = parse_url(uri).site();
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
