#pragma once
#include <cstdint>

namespace tovra {

// Where the settings store sends the process limits (the CPU cap in percent
// and whether the browser runs at low priority). The store keeps a reference,
// so the implementation must outlive it.
//
// Thread rules: apply_job_limits is called on every apply (the first load and
// every change), on the changing thread, under the settings lock. It must not
// call back into the store, except for reading published(), which is ready
// before the first call.
class JobLimits {
 public:
  virtual ~JobLimits() = default;
  virtual void apply_job_limits(std::uint32_t cpu_cap, bool low_priority) = 0;
};

}  // namespace tovra
