#pragma once
// Permission requests that the program's rules leave to the user: who is
// asked (nobody for our own pages, private tabs or kinds we cannot name),
// the queue of requests waiting for an answer, the prompt popup that asks
// for the active tab's oldest one, and the answers, kept per site and kind
// until the browser closes. Every request gets exactly one answer: the
// user's, a remembered one, or a denial when it cannot be asked or its
// prompt went away unanswered.
// Owns: the waiting requests and the remembered answers.
// Thread: the loop only.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "api/events.h"
#include "app/app.h"

namespace tovra {

class PopupController;

// The popup kind that asks.
inline constexpr std::string_view kPermissionPopup = "perm";
// A page that asks over and over gets no longer queue than this.
inline constexpr std::size_t kMostWaitingPerTab = 8;

// How the prompt names a kind ("notifications"); nothing for a kind that is
// never put to the user.
std::optional<std::string_view> prompt_name(PermissionKind kind);

class PermissionPrompts {
 public:
  PermissionPrompts(AppState& s, const Window& window, PopupController& popups)
      : s_(s), window_(window), popups_(popups) {}

  void request(const event::PermissionRequest& r);
  void cancelled(std::uint64_t tab_id, std::uint64_t request_id);
  // The prompt numbered `prompt` was answered; a stale number is ignored.
  void answer(std::uint64_t prompt, bool allow);
  // The tab's page goes away (a new load starts): its requests are denied.
  void page_left(std::uint64_t tab_id);
  // After each event: requests whose tab or webview is gone are dropped, a
  // prompt closed without an answer denies its request, and with no popup
  // open the active tab's oldest waiting request is put to the user (not
  // while full screen hides the bars the prompt hangs from).
  void settle();

  std::size_t waiting() const { return waiting_.size(); }
  // The remembered answer for `site` and `kind`, if any.
  std::optional<bool> remembered(const std::string& site, PermissionKind kind) const;

 private:
  struct Waiting {
    std::uint64_t prompt = 0;  // our number for it, named by the prompt page
    std::uint64_t tab_id = 0;
    std::uint64_t request_id = 0;
    std::string site;
    PermissionKind kind = PermissionKind::kUnknown;
  };
  void send(std::uint64_t tab_id, std::uint64_t request_id, bool allow);
  void settle_waiting(std::deque<Waiting>::iterator it, bool allow);
  bool prompt_shown() const;
  void show(const Waiting& w);

  AppState& s_;
  const Window& window_;
  PopupController& popups_;
  std::deque<Waiting> waiting_;
  std::map<std::pair<std::string, PermissionKind>, bool> answers_;
  std::uint64_t next_prompt_ = 0;
  // The waiting request the open prompt asks about, and which opening of the
  // popup shows it (PopupController::opened).
  std::optional<std::uint64_t> shown_;
  std::uint64_t shown_opening_ = 0;
};

}  // namespace tovra
