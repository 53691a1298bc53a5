// A page's permission requests: the policy decides what it can, the rest
// waits for the user's answer under a number the program knows it by.
#include "core/internal_urls.h"
#include "platform/qt/engine_translation.h"
#include "platform/qt/engine_url.h"
#include "platform/qt/qt_webview.h"

namespace tovra::qt {
namespace {

std::string program_form(const QUrl& url) {
  return to_program_url(url.toString(QUrl::FullyEncoded).toStdString());
}

// The policy's answer for a feature, which may need several permissions:
// refused when one is, granted when all are, else the first kind left open,
// which the user is asked about.
struct FeatureDecision {
  PermissionDecision decision = PermissionDecision::kAllow;
  PermissionKind ask = PermissionKind::kUnknown;
};
FeatureDecision decide(PagePolicy& policy, const std::string& origin, const std::string& page,
                       QWebEnginePage::Feature f) {
  FeatureDecision out;
  for (PermissionKind kind : permission_kinds(f)) {
    const PermissionDecision d = policy.permission(origin, kind, page);
    if (d == PermissionDecision::kDeny) return {PermissionDecision::kDeny, kind};
    if (d == PermissionDecision::kUndecided && out.decision == PermissionDecision::kAllow) out = {d, kind};
  }
  return out;
}

std::uint64_t next_permission_request = 0;

}  // namespace

void Page::on_permission_requested(const QUrl& origin, Feature f) {
  if (closed_) {
    setFeaturePermission(origin, f, PermissionDeniedByUser);
    return;
  }
  const FeatureDecision d = decide(*ctx_.policy, program_form(origin), program_form(url()), f);
  if (d.decision != PermissionDecision::kUndecided) {
    setFeaturePermission(origin, f, d.decision == PermissionDecision::kAllow ? PermissionGrantedByUser
                                                                              : PermissionDeniedByUser);
    return;
  }
  for (const auto& [id, asked] : asked_)
    if (asked.origin == origin && asked.feature == f) return;  // its answer settles this one too
  const std::uint64_t id = ++next_permission_request;
  asked_[id] = {origin, f};
  post(AppEvent::permission_request(options_.tab_id, id, program_form(origin), d.ask));
}

void Page::on_permission_cancelled(const QUrl& origin, Feature f) {
  for (auto it = asked_.begin(); it != asked_.end(); ++it) {
    if (it->second.origin != origin || it->second.feature != f) continue;
    post(AppEvent::permission_cancelled(options_.tab_id, it->first));
    asked_.erase(it);
    return;
  }
}

void Page::answer_permission(std::uint64_t request_id, bool allow) {
  auto it = asked_.find(request_id);
  if (it == asked_.end()) return;
  const Asked asked = it->second;
  asked_.erase(it);
  setFeaturePermission(asked.origin, asked.feature, allow ? PermissionGrantedByUser : PermissionDeniedByUser);
}

}  // namespace tovra::qt
