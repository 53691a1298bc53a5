#pragma once
#include <memory>

#include "blocker/engine/engine.h"

namespace tovra::blocker {

// The one filter engine the request filter and the page scripts query. It
// lives on the UI thread: load_engine replaces it whole between two events,
// never while a query holds it, so it needs no lock.
class EngineSlot {
 public:
  const Engine* get() const { return engine_.get(); }
  void set(std::unique_ptr<Engine> engine) { engine_ = std::move(engine); }

 private:
  std::unique_ptr<Engine> engine_;
};

}  // namespace tovra::blocker
