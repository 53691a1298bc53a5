#pragma once
// This build has no resource governor yet: no tab is put to sleep or
// unloaded, and nothing measures the browser's processes. Saying so (rather
// than doing nothing quietly) lets the pages disable the controls it drives.
#include "app/governor.h"
#include "settings/job_limits.h"

namespace tovra {

class UnavailableGovernor final : public TabGovernor {
 public:
  bool available() const override { return false; }
  GovernorPlan governor_pass(const AppState&) override { return {}; }
  TabPlan on_tab_hidden(const AppState&, std::size_t) override { return {}; }
};

class UnavailableMonitor final : public ResourceMonitor {
 public:
  bool available() const override { return false; }
  MonitorPlan monitor_tick_pass(const AppState&, std::uint32_t) override { return {}; }
  const ResourceFigures& figures() const override { return figures_; }  // stays zero

 private:
  ResourceFigures figures_;
};

// No processor cap or priority is applied to the browser's processes.
class NoProcessLimits final : public JobLimits {
 public:
  void apply_job_limits(std::uint32_t, bool) override {}
};

}  // namespace tovra
