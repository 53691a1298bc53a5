// The swap of the running executable on a real disk, with one step made to
// fail where the disk cannot be made to.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "blocker/loopback_server.h"
#include "core/clock.h"
#include "core/files.h"
#include "update/self_updater.h"
#include "update_fixture.h"

namespace tovra::update {
namespace {

using testing::exe_bytes;

// A shell script large enough to pass the size rule that records the
// TOVRA_WAIT_PID it was started with.
std::string recording_exe(const std::string& marker) {
  std::string s = "#!/bin/sh\nprintf '%s' \"$TOVRA_WAIT_PID\" > '" + marker + "'\nexit 0\n";
  s += "#" + std::string(120000, 'p') + "\n";
  return s;
}

// Fails or alters the write of one path; everything else is real.
class FlakyOps final : public PosixExeOps {
 public:
  std::string fail_write_of;
  std::string corrupt_write_of;
  Status write(const std::string& path, std::string_view bytes, bool executable) override {
    if (path == fail_write_of) return Status::io_error("No space left on device");
    if (path == corrupt_write_of) {
      std::string altered(bytes);
      altered[altered.size() / 2] ^= 1;
      return PosixExeOps::write(path, altered, executable);
    }
    return PosixExeOps::write(path, bytes, executable);
  }
};

class SwapTest : public ::testing::Test {
 protected:
  SwapTest() {
    files::make_dirs(dir / "bin");
    files::make_dirs(dir / "update");
    EXPECT_TRUE(files::write(exe(), kOld).is_ok());
  }
  std::unique_ptr<SelfUpdater> make(const std::string& exe_path, const std::string& base = "http://127.0.0.1:9") {
    return std::make_unique<SelfUpdater>(
        UpdaterConfig{dir.path(), exe_path, "0.7.7", testing::test_public_hex(), base}, clock, ops);
  }
  std::string exe() const { return dir / "bin/tovra"; }
  std::string old() const { return dir / "bin/tovra.old"; }
  std::string staged(const std::string& v) const { return dir / ("update/tovra-" + v); }
  std::string pending() const { return dir / "update/pending.json"; }
  std::string marker() const { return dir / "started"; }
  // Stages `bytes` as `version` the way a check leaves it; `signed_` holds
  // the manifest's facts.
  void stage(const std::string& version, const std::string& bytes) {
    ASSERT_TRUE(files::write(staged(version), bytes).is_ok());
    auto m = parse_manifest(testing::manifest_for(bytes, version));
    ASSERT_TRUE(m);
    signed_ = *m;
    ASSERT_TRUE(files::write(pending(), pending_json(*m)).is_ok());
  }
  std::string started_with() const {
    for (int i = 0; i < 500; ++i) {
      if (auto s = files::read(marker()); s && !s->empty()) return *s;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
  }

  static constexpr char kOld[] = "the running version";
  testing::ScratchDir dir;
  FakeClock clock;
  FlakyOps ops;
  Manifest signed_;
};

TEST_F(SwapTest, InstallAfterACheckSwapsStartsTheNewCopyAndItsNextStartRemovesTheOld) {
  const std::string next = recording_exe(marker());
  tovra::testing::LoopbackServer server(
      {{"/latest.json", {200, testing::manifest_for(next, "0.7.8")}}, {"/download/tovra", {200, next}}});
  auto u = make(exe(), server.base());
  u->check_for_update();
  ASSERT_EQ(u->status().state, "ready") << u->status().error;

  ASSERT_TRUE(u->apply().is_ok());
  EXPECT_EQ(files::read(exe()).value_or(""), next);
  EXPECT_EQ(files::read(old()).value_or(""), kOld);
  EXPECT_TRUE(std::filesystem::status(exe()).permissions() == std::filesystem::perms(0755));
  EXPECT_FALSE(files::exists(pending()));
  EXPECT_TRUE(files::exists(staged("0.7.8")));  // kept; deleted by a later start
  EXPECT_EQ(started_with(), std::to_string(::getpid()));

  // The new version's start-up.
  auto after = make(exe());
  after->remove_previous_exe();
  EXPECT_FALSE(files::exists(old()));
  EXPECT_EQ(files::read(exe()).value_or(""), next);
}

TEST_F(SwapTest, EveryFailureAfterTheRenamePutsTheOldExecutableBack) {
  const std::string script = recording_exe(marker());
  struct Case {
    const char* name;
    std::string bytes;
    std::function<void()> arrange;
    std::string message;  // a prefix when it ends in a space
  } cases[] = {
      {"copy cannot be written", script, [this] { ops.fail_write_of = exe(); },
       "could not write the new exe: No space left on device"},
      {"copy differs", script, [this] { ops.corrupt_write_of = exe(); },
       "the copied file differs from the download; kept the old version"},
      {"new version will not start", exe_bytes('\x7f'), [] {},
       "the new version would not start, kept the old one: Exec format error"},
      {"executable cannot be moved", script,
       [this] {
         // A non-empty folder where the old copy goes: neither removed nor replaced.
         files::make_dirs(old() + "/busy");
       },
       "cannot replace the exe here: "},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    ops = FlakyOps{};
    std::filesystem::remove_all(old());
    stage("0.7.8", c.bytes);
    c.arrange();
    Status s = make(exe())->apply_update(signed_);
    EXPECT_FALSE(s.is_ok());
    if (c.message.back() == ' ') {
      EXPECT_EQ(s.message().rfind(c.message, 0), 0u) << s.message();
    } else {
      EXPECT_EQ(s.message(), c.message);
    }
    EXPECT_EQ(files::read(exe()).value_or(""), kOld);
    EXPECT_TRUE(files::exists(staged("0.7.8")));
    EXPECT_TRUE(files::exists(pending()));
    EXPECT_FALSE(files::exists(marker()));
    if (std::string(c.name) != "executable cannot be moved") {
      EXPECT_FALSE(files::exists(old()));
    }
  }
}

TEST_F(SwapTest, RefusalsBeforeTheRenameChangeNothing) {
  stage("0.7.8", "tiny");
  const Manifest tiny = signed_;
  Manifest unstaged = *parse_manifest(testing::manifest_for("tiny", "0.7.9"));
  Manifest elsewhere = *parse_manifest(testing::manifest_for("tiny", "0.7.8", "", "windows-x86_64"));
  Manifest renamed = tiny;
  renamed.platform = "windows-x86_64";
  Manifest forged = tiny;
  forged.size += 1;
  const char* kNotForHere = "the update is not signed for this system";
  EXPECT_EQ(make("")->apply_update(tiny).message(), "cannot find the running exe");
  EXPECT_EQ(make(exe())->apply_update(tiny).message(), "the downloaded file is too small");
  EXPECT_EQ(make(exe())->apply_update(unstaged).message(), "No such file or directory");
  EXPECT_EQ(make(exe())->apply_update(elsewhere).message(), kNotForHere);
  EXPECT_EQ(make(exe())->apply_update(renamed).message(), kNotForHere);
  EXPECT_EQ(make(exe())->apply_update(forged).message(), kNotForHere);
  EXPECT_EQ(files::read(exe()).value_or(""), kOld);
  EXPECT_FALSE(files::exists(old()));
  EXPECT_TRUE(files::exists(staged("0.7.8")));
}

// Between the check and the swap the staged file sits on disk: whatever
// changed it since must not become the browser.
TEST_F(SwapTest, StagedFileChangedAfterTheCheckIsDeletedNotInstalled) {
  const std::string next = recording_exe(marker());
  tovra::testing::LoopbackServer server(
      {{"/latest.json", {200, testing::manifest_for(next, "0.7.8")}}, {"/download/tovra", {200, next}}});
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"one byte changed", [&] {
         std::string b = next;
         b[b.size() / 2] ^= 1;
         return b;
       }()},
      {"cut short", next.substr(0, next.size() - 1)},
      {"another program", recording_exe(dir / "elsewhere")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto u = make(exe(), server.base());
    u->check_for_update();
    ASSERT_EQ(u->status().state, "ready") << u->status().error;
    ASSERT_TRUE(files::write(staged("0.7.8"), c.bytes).is_ok());

    Status s = u->apply();
    EXPECT_TRUE(s.is_corruption()) << s.to_string();
    EXPECT_TRUE(files::read(exe()).value_or("") == kOld) << "the running program was replaced";
    EXPECT_FALSE(files::exists(old()));
    EXPECT_FALSE(files::exists(staged("0.7.8")));
    EXPECT_FALSE(files::exists(pending()));
    EXPECT_FALSE(files::exists(marker()));
    EXPECT_EQ(u->status().state, "error");
    EXPECT_EQ(u->status().error, s.message());
    EXPECT_EQ(u->apply().message(), "no update is ready");
  }
}

TEST_F(SwapTest, PendingUpdateAtStartInstallsOnlyASignedNewerIntactCopy) {
  const std::string script = recording_exe(marker());
  auto tamper_sig = [&] {
    json::Json j = *json::parse(*files::read(pending()));
    std::string sig = j["sig"];
    sig[0] = sig[0] == '0' ? '1' : '0';
    j["sig"] = sig;
    ASSERT_TRUE(files::write(pending(), json::dump(j)).is_ok());
  };
  struct Case {
    const char* name;
    std::string version;
    std::function<void()> arrange;
    bool staged_after, pending_after;
  } cases[] = {
      {"no record", "0.7.8", [&] { std::filesystem::remove(pending()); }, true, false},
      {"record not JSON", "0.7.8", [&] { ASSERT_TRUE(files::write(pending(), "{").is_ok()); }, true, true},
      {"signature does not verify", "0.7.8", tamper_sig, true, true},
      {"staged file altered", "0.7.8", [&] { ASSERT_TRUE(files::write(staged("0.7.8"), script + "x").is_ok()); },
       false, false},
      {"record for another platform", "0.7.8",
       [&] {
         auto m = parse_manifest(testing::manifest_for(script, "0.7.8", "", "windows-x86_64"));
         ASSERT_TRUE(files::write(pending(), pending_json(*m)).is_ok());
       },
       true, true},
      {"staged file missing", "0.7.8", [&] { std::filesystem::remove(staged("0.7.8")); }, false, true},
      {"same version as running", "0.7.7", [] {}, false, false},
      {"older version", "0.7.6", [] {}, false, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir / "update");
    files::make_dirs(dir / "update");
    stage(c.version, script);
    c.arrange();
    EXPECT_FALSE(make(exe())->install_pending(dir.path()));
    EXPECT_EQ(files::read(exe()).value_or(""), kOld);
    EXPECT_EQ(files::exists(staged(c.version)), c.staged_after);
    EXPECT_EQ(files::exists(pending()), c.pending_after);
  }

  std::filesystem::remove_all(dir / "update");
  files::make_dirs(dir / "update");
  stage("0.7.8", script);
  EXPECT_TRUE(make(exe())->install_pending(dir.path()));
  EXPECT_EQ(files::read(exe()).value_or(""), script);
  EXPECT_EQ(files::read(old()).value_or(""), kOld);
  EXPECT_FALSE(files::exists(pending()));
  EXPECT_EQ(started_with(), std::to_string(::getpid()));
}

}  // namespace
}  // namespace tovra::update
