#pragma once
// For web engines that cannot run browser extensions: the folders the user
// adds are remembered, nothing loads, and the Settings page says so.
#include "api/services.h"

namespace tovra {

class UnavailableExtensions final : public ExtensionHost {
 public:
  bool available() const override { return false; }
  Status load(const std::string&) override {
    return Status::unavailable("this web engine cannot run extensions");
  }
  void remove_named(const std::string&) override {}
};

}  // namespace tovra
