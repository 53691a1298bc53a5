#pragma once
// This build does not install or register itself, wipe site data on exit, or
// import bookmarks. Each call says so, so nothing is reported as done.
#include "api/services.h"
#include "data/bookmark_import.h"

namespace tovra {

class UnavailableSystem final : public SystemIntegration {
 public:
  SystemFeatures features() const override { return {}; }
  bool installed() const override { return false; }
  Status install() override { return no("install"); }
  Status make_default_browser() override { return no("default browser registration"); }
  Status start_wipe(const std::string&) override { return no("clearing site data on exit"); }
  Status wipe(const std::string&, std::uint32_t) override { return no("clearing site data"); }
  Status register_browser() override { return no("registration"); }
  Status unregister_browser() override { return no("registration"); }
  Status uninstall() override { return no("uninstall"); }

 private:
  static Status no(const char* what) {
    return Status::unavailable(std::string(what) + " is not built into this version");
  }
};

class UnavailableImporter final : public BookmarkImporter {
 public:
  bool available() const override { return false; }
  std::vector<std::string> importable() const override { return {}; }
  Result<std::vector<ImportCandidate>> read(const std::string&) override {
    return Status::unavailable("bookmark import is not built into this version");
  }
};

}  // namespace tovra
