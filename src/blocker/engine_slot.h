#pragma once
#include <memory>
#include <optional>

#include "blocker/engine/engine.h"

namespace tovra::blocker {

// The one filter engine the request filter and the page scripts query, with
// the loop's matcher bound to it.
//
// Thread rules: the loop (UI) thread owns the slot: install, get and matcher
// are called there only. install swaps the engine between two events, never
// while a query holds the matcher, so they need no lock.
class EngineSlot {
 public:
  const Engine* get() const { return engine_.get(); }
  // The loop's matcher, or nullptr without an engine.
  EngineMatcher* matcher() { return matcher_ ? &*matcher_ : nullptr; }

  // Makes `engine` the one queried (nullptr: none) and binds the matcher to it.
  void install(std::shared_ptr<const Engine> engine) {
    engine_ = std::move(engine);
    if (!engine_) matcher_.reset();
    else if (matcher_) matcher_->bind(engine_);
    else matcher_.emplace(engine_);
  }

 private:
  std::shared_ptr<const Engine> engine_;
  std::optional<EngineMatcher> matcher_;  // bound to engine_ when there is one
};

}  // namespace tovra::blocker
