// Checks against a loopback server playing the update server.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "blocker/loopback_server.h"
#include "core/clock.h"
#include "core/files.h"
#include "update/self_updater.h"
#include "update_fixture.h"

namespace tovra::update {
namespace {

using tovra::testing::LoopbackServer;
using testing::exe_bytes;
using testing::manifest_for;

// The path under which the test server offers the executable. downloads() counts the requests for
// it.
constexpr char kDownload[] = "/download/tovra";

class CheckTest : public ::testing::Test {
 protected:
  // The default running version is 0.7.7, so a manifest for 0.7.8 is an update and one for 0.7.7
  // is not. The base address varies because each test server has its own port.
  SelfUpdater make(const std::string& base, const std::string& running = "0.7.7") {
    return SelfUpdater(UpdaterConfig{dir.path(), dir / "bin/tovra", running, testing::test_public_hex(), base},
                       clock, ops);
  }
  // The version is part of the file name, so a staged file is looked up by the version the
  // manifest offers.
  std::string staged(const std::string& v) const { return dir / ("update/tovra-" + v); }
  std::string pending() const { return dir / "update/pending.json"; }
  // Counts requests and not successes, so a download answered with 500 is included.
  static int downloads(const LoopbackServer& s) {
    int n = 0;
    for (const auto& p : s.paths()) n += p == kDownload;
    return n;
  }

  testing::ScratchDir dir;
  FakeClock clock;
  PosixExeOps ops;
};

TEST_F(CheckTest, NewerSignedVersionIsDownloadedStagedAndReportedReady) {
  const std::string exe = exe_bytes('n');
  LoopbackServer server({{"/latest.json", {200, manifest_for(exe, "0.7.8", "Faster tabs")}}, {kDownload, {200, exe}}});
  // Set before the check, because status().checked must report this time.
  clock.set_unix(1700000123);
  SelfUpdater u = make(server.base());
  u.check_for_update();

  const UpdateStatusView s = u.status();
  EXPECT_EQ(s.state, "ready");
  EXPECT_EQ(s.version, "0.7.8");
  EXPECT_EQ(s.notes, "Faster tabs");
  EXPECT_EQ(s.error, "");
  EXPECT_EQ(s.checked, 1700000123u);
  EXPECT_EQ(u.ready_version(), "0.7.8");
  EXPECT_EQ(files::read(staged("0.7.8")).value_or(""), exe);
  // No temporary file may remain once the staged file is in place.
  EXPECT_FALSE(files::exists(dir / "update/download.tmp"));
  // This manifest is made without the notes, yet the pending text must be identical, so
  // pending.json does not depend on them.
  auto m = parse_manifest(manifest_for(exe, "0.7.8"));
  EXPECT_EQ(files::read(pending()).value_or(""), pending_json(*m));

  // A later check, in this run or the next, reuses the staged file.
  u.check_for_update();
  // A new updater on the same directory knows nothing of the first one's memory, so reuse can come
  // only from the files on disk. Three checks in all lead to one download.
  SelfUpdater next = make(server.base());
  next.check_for_update();
  EXPECT_EQ(next.status().state, "ready");
  EXPECT_EQ(downloads(server), 1);
}

// The right file name is not enough to skip the download: the content must match the manifest too,
// otherwise the staged file is replaced.
TEST_F(CheckTest, StagedFileWithOtherContentIsDownloadedAgain) {
  const std::string exe = exe_bytes('n');
  LoopbackServer server({{"/latest.json", {200, manifest_for(exe, "0.7.8")}}, {kDownload, {200, exe}}});
  files::make_dirs(dir / "update");
  ASSERT_TRUE(files::write(staged("0.7.8"), exe_bytes('m')).is_ok());
  SelfUpdater u = make(server.base());
  u.check_for_update();
  EXPECT_EQ(u.status().state, "ready");
  EXPECT_EQ(downloads(server), 1);
  EXPECT_EQ(files::read(staged("0.7.8")).value_or(""), exe);
}

// Only a newer version counts as an update. An equal one ends as "current", leaves nothing ready,
// and makes apply() refuse.
TEST_F(CheckTest, SameVersionIsCurrentAndDownloadsNothing) {
  const std::string exe = exe_bytes('n');
  LoopbackServer server({{"/latest.json", {200, manifest_for(exe, "0.7.7")}}, {kDownload, {200, exe}}});
  SelfUpdater u = make(server.base());
  u.check_for_update();
  EXPECT_EQ(u.status().state, "current");
  EXPECT_EQ(u.ready_version(), std::nullopt);
  EXPECT_EQ(downloads(server), 0);
  EXPECT_EQ(u.apply().message(), "no update is ready");
}

// Runs each failure at its own stage: fetching the manifest, reading it, checking signature,
// platform and size, then fetching and comparing the file. Whatever the stage, no staged file,
// temporary file or pending.json may be left.
TEST_F(CheckTest, EachFailureEndsInErrorWithItsMessageAndWritesNothing) {
  const std::string exe = exe_bytes('n');
  const std::string good = manifest_for(exe, "0.7.8");
  // Changes one member of a correctly signed manifest and keeps the old signature, so a change to
  // a signed value must be caught by the signature check.
  auto with = [&](const char* member, json::Json value) {
    json::Json j = *json::parse(good);
    j[member] = std::move(value);
    return json::dump(j);
  };
  const std::string sha_other = crypto::sha256_hex(exe_bytes('o'));
  const std::string not_signed = "the update manifest is not signed by Tovra's key; ignoring it";
  struct Case {
    const char* name;
    LoopbackServer::Reply manifest;
    LoopbackServer::Reply download;
    std::string error;  // a prefix for the client's own texts
    // True where the manifest passes and the failure comes with the file itself. The other cases
    // must stop before requesting the download.
    bool downloads;
  } cases[] = {
      {"manifest 404", {404, "gone"}, {200, exe}, "could not reach the update server: ", false},
      {"not json", {200, "<html>"}, {200, exe}, "unreadable manifest", false},
      {"signed for another sha256", {200, with("sha256", sha_other)}, {200, exe}, not_signed, false},
      {"size as a string", {200, with("size", std::to_string(exe.size()))}, {200, exe}, not_signed, false},
      {"no signature", {200, with("sig", "")}, {200, exe}, not_signed, false},
      {"signed for another platform", {200, manifest_for(exe, "0.7.8", "", "windows-x86_64")}, {200, exe},
       "the update is for windows-x86_64, not " + std::string(kThisPlatform), false},
      {"platform renamed after signing", {200, with("platform", "windows-x86_64")}, {200, exe}, not_signed, false},
      {"platform left out", {200, [&] {
                               // A missing platform ends like a bad signature and is not taken to
                               // mean this platform.
                               json::Json j = *json::parse(good);
                               j.erase("platform");
                               return json::dump(j);
                             }()},
       {200, exe}, not_signed, false},
      {"size zero", {200, [&] {
                       json::Json j = *json::parse(good);
                       j["size"] = 0;
                       // Signed again with the new size. Otherwise the signature check would fail
                       // first and the size check would never be reached.
                       j["sig"] = testing::sign_hex("0.7.8", 0, j["sha256"].get<std::string>());
                       return json::dump(j);
                     }()},
       {200, exe}, "the signed size is not plausible", false},
      {"size above 64 MiB", {200, [&] {
                              json::Json j = *json::parse(good);
                              // The smallest size over the limit, also signed again so that the
                              // size check decides.
                              j["size"] = kMaxExeBytes + 1;
                              j["sig"] = testing::sign_hex("0.7.8", kMaxExeBytes + 1, j["sha256"].get<std::string>());
                              return json::dump(j);
                            }()},
       {200, exe}, "the signed size is not plausible", false},
      {"body one byte longer", {200, good}, {200, exe + "x"}, "the downloaded file does not match the signed manifest; deleted", true},
      {"body altered", {200, good}, {200, exe_bytes('o')}, "the downloaded file does not match the signed manifest; deleted", true},
      {"download 500", {200, good}, {500, exe}, "download failed: ", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own directory, so the checks for missing files below cannot be affected by
    // a previous case.
    testing::ScratchDir fresh;
    LoopbackServer server({{"/latest.json", c.manifest}, {kDownload, c.download}});
    SelfUpdater u(UpdaterConfig{fresh.path(), fresh / "bin/tovra", "0.7.7", testing::test_public_hex(), server.base()},
                  clock, ops);
    u.check_for_update();
    const UpdateStatusView s = u.status();
    EXPECT_EQ(s.state, "error");
    // A trailing space in the expected text marks it as a prefix. The size comparison then makes
    // sure that some detail follows it.
    if (c.error.back() == ' ') {  // followed by the client's error text
      EXPECT_EQ(s.error.rfind(c.error, 0), 0u) << s.error;
      EXPECT_GT(s.error.size(), c.error.size()) << s.error;
    } else {
      EXPECT_EQ(s.error, c.error);
    }
    EXPECT_EQ(downloads(server), c.downloads ? 1 : 0);
    EXPECT_FALSE(files::exists(fresh / "update/tovra-0.7.8"));
    EXPECT_FALSE(files::exists(fresh / "update/download.tmp"));
    EXPECT_FALSE(files::exists(fresh / "update/pending.json"));
  }
}

TEST_F(CheckTest, UnreachableServerAndPlainHttpElsewhereAreClientErrors) {
  // A port that was just free: nothing listens there.
  int port = 0;
  {
    // The server is given a free port and closes at the end of this block, so the connection
    // attempt below is refused.
    LoopbackServer gone({});
    port = std::stoi(gone.base().substr(gone.base().rfind(':') + 1));
  }
  for (const std::string& base :
       {"http://127.0.0.1:" + std::to_string(port), std::string("http://example.invalid")}) {
    // The first address is loopback with nobody listening, the second is plain http to another
    // host. The .invalid domain is reserved and never resolves, so no real server can answer.
    SelfUpdater u = make(base);
    u.check_for_update();
    EXPECT_EQ(u.status().state, "error");
    EXPECT_EQ(u.status().error.rfind("could not reach the update server: ", 0), 0u) << u.status().error;
  }
}

TEST_F(CheckTest, FailedCheckLeavesAnEarlierStagedUpdateAlone) {
  files::make_dirs(dir / "update");
  // Recognisable contents, so the reads below show whether the failed check rewrote or removed
  // either file.
  ASSERT_TRUE(files::write(staged("0.7.8"), "staged").is_ok());
  ASSERT_TRUE(files::write(pending(), "{}").is_ok());
  LoopbackServer server({{"/latest.json", {200, "nope"}}});
  SelfUpdater u = make(server.base());
  u.check_for_update();
  EXPECT_EQ(u.status().error, "unreadable manifest");
  EXPECT_EQ(files::read(staged("0.7.8")).value_or(""), "staged");
  EXPECT_EQ(files::read(pending()).value_or(""), "{}");
  // A staged update from an earlier run is not installable before a check says ready.
  EXPECT_EQ(u.apply().message(), "no update is ready");
}

// A server that accepts the connection and never answers.
class SilentServer {
 public:
  // accept() is never called. The kernel completes connections for a listening socket by itself,
  // so a client connects, sends its request and then waits for a reply.
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The port stays 0 from the zero initialisation, which lets the system choose a free one.
    // getsockname then writes the chosen port back into the same struct.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 4);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~SilentServer() { ::close(fd_); }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(CheckTest, CheckWhileOneRunsReturnsAtOnceAndShutdownAbortsTheTransfer) {
  SilentServer silent;
  // Held by pointer so that the test can destroy the updater at a chosen moment and time it.
  auto u = std::make_unique<SelfUpdater>(
      UpdaterConfig{dir.path(), dir / "bin/tovra", "0.7.7", testing::test_public_hex(), silent.base()}, clock, ops);
  // Starts the check in the background, unlike check_for_update, which runs it in the calling
  // thread.
  u->check_now();
  // Waits up to 200 × 10 ms = 2 s for the background check to begin. The ASSERT after it is
  // needed, because the refusal below means something only while a check is running.
  for (int i = 0; i < 200 && u->status().state != "checking"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(u->status().state, "checking");
  u->check_for_update();  // refused: returns while the first still waits
  EXPECT_EQ(u->status().state, "checking");
  // Still 0: neither the running check nor the refused call has recorded a time.
  EXPECT_EQ(u->status().checked, 0u);

  const auto t0 = std::chrono::steady_clock::now();
  u.reset();  // must not wait out the 30 s limit
  // Ten seconds leaves room for a slow machine yet stays well below the transfer limit.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
}

TEST_F(CheckTest, ScheduleChecksOnlyWhileAutoUpdateIsOn) {
  const std::string exe = exe_bytes('n');
  // Offers the running version, so a check ends as "current" after a single request. The server is
  // shared by both passes of the loop.
  LoopbackServer server({{"/latest.json", {200, manifest_for(exe, "0.7.7")}}});
  for (bool on : {false, true}) {
    SelfUpdater u(UpdaterConfig{dir.path(), dir / "bin/tovra", "0.7.7", testing::test_public_hex(), server.base(),
                                [on] { return on; }},
                  clock, ops);
    // Zero delay, so the first check is due at once.
    u.start_schedule(0);
    // With the setting on the first check runs right away; off, nothing ever
    // starts, so the wait below runs out.
    bool done = false;
    // The wait is up to 5 s with the setting on and ends early on success. With it off, the full
    // 500 ms pass.
    for (int i = 0; i < (on ? 500 : 50) && !done; ++i) {
      done = u.status().state == "current";
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(done, on);
  }
  // One request over both passes: none with the setting off, and exactly one with it on.
  EXPECT_EQ(server.paths().size(), 1u);
}

}  // namespace
}  // namespace tovra::update
