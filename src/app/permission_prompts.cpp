#include "app/permission_prompts.h"

#include <algorithm>

#include "app/popups.h"
#include "core/internal_urls.h"
#include "core/trace.h"
#include "core/url.h"

namespace tovra {

namespace {

struct PromptKind {
  PermissionKind kind;
  std::string_view name;
};
// What the prompt can name. Camera, microphone and location are settled by
// the site lists, sensors and clipboard reads are refused, and a kind not
// here cannot be put to the user in words: it is refused.
constexpr PromptKind kPromptKinds[] = {
    {PermissionKind::kNotifications, "notifications"},
    {PermissionKind::kPointerLock, "pointer"},
    {PermissionKind::kScreenCapture, "screen"},
};

}  // namespace

std::optional<std::string_view> prompt_name(PermissionKind kind) {
  for (const PromptKind& p : kPromptKinds)
    if (p.kind == kind) return p.name;
  return std::nullopt;
}

std::optional<bool> PermissionPrompts::remembered(const std::string& site, PermissionKind kind) const {
  auto it = answers_.find({site, kind});
  if (it == answers_.end()) return std::nullopt;
  return it->second;
}

void PermissionPrompts::send(std::uint64_t tab_id, std::uint64_t request_id, bool allow) {
  if (Tab* t = s_.find_tab(tab_id); t && t->webview) t->webview->answer_permission(request_id, allow);
}

void PermissionPrompts::request(const event::PermissionRequest& r) {
  const Tab* t = s_.find_tab(r.tab_id);
  if (!t || !t->webview) return;  // the page that asked is gone with its webview
  const bool same = std::any_of(waiting_.begin(), waiting_.end(), [&](const Waiting& w) {
    return w.tab_id == r.tab_id && w.request_id == r.request_id;
  });
  if (same) return;
  const std::string site = parse_url(r.origin).site();
  // Our own pages ask nobody; a private tab keeps no answer and is not asked
  // to give one; a page without a name to show cannot be asked about.
  if (site.empty() || is_internal(r.origin) || t->is_private || !prompt_name(r.kind)) {
    send(r.tab_id, r.request_id, false);
    return;
  }
  if (auto known = remembered(site, r.kind)) {
    send(r.tab_id, r.request_id, *known);
    return;
  }
  const auto of_tab = std::count_if(waiting_.begin(), waiting_.end(),
                                    [&](const Waiting& w) { return w.tab_id == r.tab_id; });
  if (static_cast<std::size_t>(of_tab) >= kMostWaitingPerTab) {
    send(r.tab_id, r.request_id, false);
    return;
  }
  waiting_.push_back({++next_prompt_, r.tab_id, r.request_id, site, r.kind});
}

void PermissionPrompts::settle_waiting(std::deque<Waiting>::iterator it, bool allow) {
  if (shown_ == it->prompt) shown_.reset();
  send(it->tab_id, it->request_id, allow);
  waiting_.erase(it);
}

bool PermissionPrompts::prompt_shown() const {
  return popups_.is_open() && popups_.kind() == kPermissionPopup && popups_.opened() == shown_opening_;
}

void PermissionPrompts::cancelled(std::uint64_t tab_id, std::uint64_t request_id) {
  auto it = std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting& w) {
    return w.tab_id == tab_id && w.request_id == request_id;
  });
  if (it == waiting_.end()) return;
  if (shown_ == it->prompt) {
    shown_.reset();
    if (prompt_shown()) popups_.close();
  }
  waiting_.erase(it);
}

void PermissionPrompts::answer(std::uint64_t prompt, bool allow) {
  if (!shown_ || *shown_ != prompt) return;
  auto it = std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.prompt == prompt; });
  if (it == waiting_.end()) return;
  const std::string site = it->site;
  const PermissionKind kind = it->kind;
  trace("permission " + std::string(*prompt_name(kind)) + " for " + site + ": " + (allow ? "allowed" : "blocked"));
  answers_[{site, kind}] = allow;
  settle_waiting(it, allow);
  // The same question from the site's other tabs has its answer now.
  for (auto w = waiting_.begin(); w != waiting_.end();) {
    if (w->site == site && w->kind == kind) {
      send(w->tab_id, w->request_id, allow);
      w = waiting_.erase(w);
    } else {
      ++w;
    }
  }
}

void PermissionPrompts::page_left(std::uint64_t tab_id) {
  for (auto w = waiting_.begin(); w != waiting_.end();) {
    if (w->tab_id != tab_id) {
      ++w;
      continue;
    }
    if (shown_ == w->prompt) {
      shown_.reset();
      if (prompt_shown()) popups_.close();
    }
    send(w->tab_id, w->request_id, false);
    w = waiting_.erase(w);
  }
}

void PermissionPrompts::show(const Waiting& w) {
  std::string query = "&site=" + form_urlencode(w.site) + "&p=" + std::string(*prompt_name(w.kind));
  popups_.open(std::string(kPermissionPopup), w.prompt, query);
  if (popups_.kind() != kPermissionPopup) return;
  shown_ = w.prompt;
  shown_opening_ = popups_.opened();
  trace("permission prompt: " + std::string(*prompt_name(w.kind)) + " for " + w.site);
}

void PermissionPrompts::settle() {
  // A closed tab, or one whose webview was unloaded, took its requests along.
  for (auto w = waiting_.begin(); w != waiting_.end();) {
    const Tab* t = s_.find_tab(w->tab_id);
    if (t && t->webview) {
      ++w;
      continue;
    }
    if (shown_ == w->prompt) shown_.reset();
    w = waiting_.erase(w);
  }
  if (shown_) {
    auto it = std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.prompt == *shown_; });
    const Tab* active = s_.active_tab();
    const bool on_its_tab = it != waiting_.end() && active && active->id == it->tab_id;
    // Dismissed: closed without an answer, replaced by another popup, or
    // left behind on another tab. Denied this once; asked again next time.
    if (!prompt_shown() || !on_its_tab) {
      if (prompt_shown()) popups_.close();
      if (it != waiting_.end()) settle_waiting(it, false);
      shown_.reset();
    }
  }
  if (shown_ || popups_.is_open()) return;
  if (window_.fullscreen() && !s_.fullscreen_bars) return;
  const Tab* active = s_.active_tab();
  if (!active) return;
  auto next = std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.tab_id == active->id; });
  if (next == waiting_.end()) return;
  show(*next);
  // A prompt that cannot open cannot be answered.
  if (!shown_) settle_waiting(next, false);
}

}  // namespace tovra
