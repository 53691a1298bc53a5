// pending.json at start-up, through the real start-up decision over an
// in-memory disk that holds no staged file: whatever the record says,
// nothing may be written, moved or started.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "update/manifest.h"
#include "update/self_updater.h"

using namespace tovra;
using namespace tovra::update;

namespace {

class MemoryOps final : public ExeOps {
 public:
  std::string pending;
  Result<std::string> read(const std::string& path) override {
    if (path == "/data/update/pending.json") return pending;
    return Status::not_found("No such file or directory");
  }
  Status write(const std::string&, std::string_view, bool) override { __builtin_trap(); }
  Status rename(const std::string&, const std::string&) override { __builtin_trap(); }
  Status remove(const std::string&) override { return Status::not_found("No such file or directory"); }
  Status start(const std::string&) override { __builtin_trap(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto m = parse_pending(text)) {
    // What start-up reads back is what staging wrote.
    auto again = parse_pending(pending_json(*m));
    if (!again || !(*again == *m)) __builtin_trap();
  }
  static const FakeClock clock;
  MemoryOps ops;
  ops.pending.assign(text);
  // The update tests' throwaway key: the seeds are records it signed.
  SelfUpdater u(UpdaterConfig{"/data", "/bin/tovra", "0.7.7",
                              "d627cbeac2b9fa974554f318cc8aeda42a045a8779088d7651fb083b840d99ea", "http://127.0.0.1:9"},
                clock, ops);
  if (u.install_pending("/data")) __builtin_trap();
  return 0;
}
