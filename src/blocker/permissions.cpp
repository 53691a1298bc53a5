#include "blocker/permissions.h"

#include "blocker/engine/document_policy.h"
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

namespace {

// The policy features that stand for a kind.
std::span<const std::string_view> policy_features(PermissionKind kind) {
  static constexpr std::string_view kGeolocation[] = {"geolocation"};
  static constexpr std::string_view kCamera[] = {"camera"};
  static constexpr std::string_view kMicrophone[] = {"microphone"};
  static constexpr std::string_view kScreen[] = {"display-capture"};
  static constexpr std::string_view kClipboard[] = {"clipboard-read"};
  static constexpr std::string_view kSensors[] = {"accelerometer", "gyroscope", "magnetometer", "ambient-light-sensor"};
  switch (kind) {
    case PermissionKind::kGeolocation: return kGeolocation;
    case PermissionKind::kCamera: return kCamera;
    case PermissionKind::kMicrophone: return kMicrophone;
    case PermissionKind::kScreenCapture: return kScreen;
    case PermissionKind::kClipboardRead: return kClipboard;
    case PermissionKind::kOtherSensors: return kSensors;
    default: return {};
  }
}

}  // namespace

bool list_policy_denies(const PublishedSettings& s, EngineSlot& engine, std::string_view origin,
                        std::string_view page, PermissionKind kind) {
  const std::span<const std::string_view> features = policy_features(kind);
  EngineMatcher* m = engine.matcher();
  if (features.empty() || !m || !s.block_ads.load(std::memory_order_relaxed)) return false;
  // An origin comes without a path; the engine reads addresses.
  std::string frame(origin);
  if (parse_url(frame).has_host() && frame.find('/', frame.find("://") + 3) == std::string::npos) frame += '/';
  const std::string top(page.empty() ? std::string_view(frame) : page);
  if (in_site_list(s, SiteList::kShieldsOff, host_of(top))) return false;
  auto denies = [&](const DocumentPolicies& p) {
    for (std::string_view policy : p.permissions) {
      for (std::string_view f : features) {
        if (policy_denies(policy, f)) return true;
      }
    }
    return false;
  };
  if (denies(m->document_policies({top, top, RequestType::kDocument}))) return true;
  if (host_of(frame) == host_of(top)) return false;  // the page itself
  return denies(m->document_policies({frame, top, RequestType::kSubdocument}));
}

}  // namespace tovra::blocker
