#pragma once
// This build cannot update itself: nothing is checked, downloaded or staged.
#include "api/services.h"

namespace tovra {

class UnavailableUpdater final : public Updater {
 public:
  bool available() const override { return false; }
  UpdateStatusView status() const override { return {"unavailable", {}, {}, {}, 0}; }
  std::optional<std::string> ready_version() const override { return std::nullopt; }
  void check_now() override {}
  Status apply() override { return Status::unavailable("this build cannot update itself"); }
  bool install_pending(const std::string&) override { return false; }
  void remove_previous_exe() override {}
};

}  // namespace tovra
