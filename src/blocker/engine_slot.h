#pragma once
#include <memory>
#include <mutex>
#include <optional>

#include "blocker/engine/engine.h"

namespace tovra::blocker {

// Where a thread that built or loaded an engine leaves it for the loop.
//
// Thread rules: offer and take may be called from any thread; the one
// engine held is guarded by a mutex, held only to move a pointer.
class EngineHandoff {
 public:
  // Leaves `engine` for the loop, replacing one offered before and not yet
  // taken: the newest engine is the one that counts.
  void offer(std::shared_ptr<const Engine> engine) {
    std::lock_guard lock(mu_);
    offered_ = std::move(engine);
  }
  // The engine offered last, once; nullptr when none waits.
  std::shared_ptr<const Engine> take() {
    std::lock_guard lock(mu_);
    return std::move(offered_);
  }

 private:
  std::mutex mu_;
  std::shared_ptr<const Engine> offered_;  // GUARDED_BY(mu_)
};

// The one filter engine the request filter and the page scripts query, with
// the loop's matcher bound to it, and the hand-off new engines arrive by.
//
// Thread rules: the loop (UI) thread owns the slot: install,
// install_offered, get and matcher are called there only. An engine is
// swapped in between two events, never while a query holds the matcher, so
// they need no lock. Other threads reach the slot only through handoff(),
// which they may keep after the slot is gone.
class EngineSlot {
 public:
  const Engine* get() const { return engine_.get(); }
  // The loop's matcher, or nullptr without an engine.
  EngineMatcher* matcher() { return matcher_ ? &*matcher_ : nullptr; }

  // Makes `engine` the one queried (nullptr: none) and binds the matcher to
  // it. The previous engine lives on while another thread's matcher holds it.
  void install(std::shared_ptr<const Engine> engine) {
    engine_ = std::move(engine);
    if (!engine_) matcher_.reset();
    else if (matcher_) matcher_->bind(engine_);
    else matcher_.emplace(engine_);
  }
  // Installs the engine offered since the last call, if one was; returns
  // whether it did. The loop calls it on EngineReload.
  bool install_offered() {
    std::shared_ptr<const Engine> offered = handoff_->take();
    if (!offered) return false;
    install(std::move(offered));
    return true;
  }

  const std::shared_ptr<EngineHandoff>& handoff() const { return handoff_; }

 private:
  std::shared_ptr<const Engine> engine_;
  std::optional<EngineMatcher> matcher_;  // bound to engine_ when there is one
  std::shared_ptr<EngineHandoff> handoff_ = std::make_shared<EngineHandoff>();
};

}  // namespace tovra::blocker
