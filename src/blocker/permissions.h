#pragma once
#include <string>
#include <string_view>

#include "api/page_policy.h"
#include "blocker/engine_slot.h"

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

// Whether the lists' permissions policies ($permissions, "feature=()") deny
// `kind` to `origin` asking inside the page at `page` ("" when unknown: the
// origin's own page): the page's policy holds for all its frames, a frame's
// own for itself. Nothing is denied with blocking off or shields off on the
// page's site. Kinds with no such feature (notifications, pointer lock) never.
bool list_policy_denies(const PublishedSettings& settings, EngineSlot& engine, std::string_view origin,
                        std::string_view page, PermissionKind kind);

}  // namespace tovra::blocker
