#include "blocker/permissions.h"

#include "blocker/request_filter.h"
#include "core/url.h"
#include "settings/settings.h"

namespace tovra::blocker {

PermissionDecision permission_decision(const PublishedSettings& s, std::string_view uri, PermissionKind kind) {
  const std::string site = parse_url(uri).site();
  const bool deny_location = s.deny_location.load(std::memory_order_relaxed);
  switch (kind) {
    case PermissionKind::kMicrophone:
    case PermissionKind::kCamera:
      return in_site_list(s, SiteList::kAllowMedia, site) ? PermissionDecision::kAllow
                                                          : PermissionDecision::kDeny;
    case PermissionKind::kGeolocation:
      if (deny_location) return PermissionDecision::kDeny;
      return in_site_list(s, SiteList::kAllowLocation, site) ? PermissionDecision::kAllow
                                                             : PermissionDecision::kDeny;
    case PermissionKind::kNotifications:
      return deny_location ? PermissionDecision::kDeny : PermissionDecision::kUndecided;
    case PermissionKind::kOtherSensors:
    case PermissionKind::kClipboardRead:
      return PermissionDecision::kDeny;
    // Left to the user, who is asked.
    case PermissionKind::kPointerLock:
    case PermissionKind::kScreenCapture:
    case PermissionKind::kUnknown:
      break;
  }
  return PermissionDecision::kUndecided;
}

}  // namespace tovra::blocker
