#pragma once
#include <string>
#include <string_view>

#include "api/page_policy.h"

namespace tovra {
class PublishedSettings;
}

namespace tovra::blocker {

// Judged on the requesting origin's site (parse_url(uri).site()): camera and
// microphone only for sites in allow_media, location only for sites in
// allow_location and never with deny_location, notifications denied with
// deny_location, sensors and clipboard reads always denied. Notifications
// otherwise, pointer lock, screen capture and unknown kinds are undecided.
PermissionDecision permission_decision(const PublishedSettings& settings, std::string_view uri,
                                       PermissionKind kind);

}  // namespace tovra::blocker
