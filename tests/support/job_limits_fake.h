#pragma once
#include <cstdint>
#include <vector>

#include "settings/job_limits.h"

namespace tovra {

// Stands in for the process limits in tests and benchmarks: records every
// call so a test can assert what the settings store sent and when.
class RecordingJobLimits final : public JobLimits {
 public:
  struct Call {
    std::uint32_t cpu_cap;
    bool low_priority;
  };
  void apply_job_limits(std::uint32_t cpu_cap, bool low_priority) override {
    calls.push_back({cpu_cap, low_priority});
  }
  std::vector<Call> calls;  // guarded by the settings lock while a store uses it
};

}  // namespace tovra
