#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "core/key_protector.h"

namespace tovra {

// Stands in for the per-user key protection in tests and benchmarks: the blob
// is readable, so a run never depends on a keyring or a master-secret file,
// and a blob this protector did not make fails to open.
class MemoryProtector final : public KeyProtector {
 public:
  std::optional<std::string> protect(std::string_view bytes, std::string_view) override {
    return "mem:" + std::string(bytes);
  }
  std::optional<std::string> unprotect(std::string_view blob, std::string_view) override {
    if (blob.substr(0, 4) != "mem:") return std::nullopt;
    return std::string(blob.substr(4));
  }
};

}  // namespace tovra
