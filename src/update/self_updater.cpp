#include "update/self_updater.h"

#include <algorithm>

#include "core/crypto.h"
#include "core/files.h"

namespace tovra::update {
namespace {

constexpr long kManifestTimeoutS = 30;
constexpr long kDownloadTimeoutS = 300;
// The manifest is a few hundred bytes; anything near this is not one.
constexpr std::size_t kMaxManifestBytes = 1 << 20;
// Smaller than any build of the browser: a truncated or placeholder file.
constexpr std::size_t kMinExeBytes = 100000;

const char kNotSigned[] = "the update manifest is not signed by Tovra's key; ignoring it";

std::optional<std::uint64_t> decimal(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::string error_text(const Status& s) { return s.message(); }

}  // namespace

std::string update_base(const EnvLookup& env) {
  auto base = env("TOVRA_UPDATE_BASE");
  if (!base || !env("TOVRA_DATA")) return std::string(kDefaultBase);
  std::string b = *base;
  while (!b.empty() && b.back() == '/') b.pop_back();
  return b;
}

std::int64_t first_check_delay_s(const EnvLookup& env) {
  auto v = env("TOVRA_UPDATE_DELAY");
  auto n = v ? decimal(*v) : std::nullopt;
  if (!n) return 45;
  // Capped so the wait's clock arithmetic cannot overflow; that is 500 days.
  return static_cast<std::int64_t>(std::min<std::uint64_t>(*n, kCheckIntervalS * 1000));
}

SelfUpdater::SelfUpdater(UpdaterConfig config, const Clock& clock, ExeOps& ops)
    : config_(std::move(config)), clock_(clock), ops_(ops) {}

SelfUpdater::~SelfUpdater() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(threads_mu_);
    stopping_ = true;
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (auto& t : threads)
    if (t.joinable()) t.join();
}

std::string SelfUpdater::update_dir() const { return files::join(config_.data_dir, "update"); }

std::string SelfUpdater::staged_path(const std::string& version) const {
  return files::join(update_dir(), "tovra-" + version + std::string(kExeSuffix));
}

std::string SelfUpdater::old_exe_path() const {
  return config_.exe_path.empty() ? std::string() : config_.exe_path + ".old";
}

UpdateStatusView SelfUpdater::status() const {
  std::lock_guard lock(mu_);
  UpdateStatusView s = status_;
  if (s.state.empty()) s.state = "idle";
  return s;
}

std::optional<std::string> SelfUpdater::ready_version() const {
  std::lock_guard lock(mu_);
  if (status_.state != "ready") return std::nullopt;
  return status_.version;
}

void SelfUpdater::spawn(std::function<void()> body) {
  std::lock_guard lock(threads_mu_);
  if (stopping_) return;
  threads_.emplace_back(std::move(body));
}

void SelfUpdater::start_schedule(std::int64_t first_delay_s) {
  spawn([this, delay = first_delay_s]() mutable {
    for (;;) {
      {
        std::unique_lock lock(threads_mu_);
        if (wake_.wait_for(lock, std::chrono::seconds(delay), [this] { return stopping_.load(); })) return;
      }
      if (config_.auto_update()) check_for_update();
      delay = kCheckIntervalS;
    }
  });
}

void SelfUpdater::check_now() {
  spawn([this] { check_for_update(); });
}

void SelfUpdater::check_for_update() {
  {
    std::lock_guard lock(mu_);
    if (status_.state == "checking" || status_.state == "downloading") return;
    status_.state = "checking";
    status_.error.clear();
  }
  net::CurlFetcher fetcher;
  const Outcome outcome = run_check(fetcher);
  std::lock_guard lock(mu_);
  status_.checked = static_cast<std::uint64_t>(clock_.unix_seconds());
  switch (outcome.kind) {
    case Outcome::Kind::kError:
      status_.state = "error";
      status_.error = outcome.message;
      break;
    case Outcome::Kind::kCurrent:
      status_.state = "current";
      break;
    case Outcome::Kind::kReady:
      status_.state = "ready";
      break;
  }
}

SelfUpdater::Outcome SelfUpdater::run_check(net::Fetcher& fetcher) {
  using K = Outcome::Kind;
  auto body = fetcher.get(config_.base + "/latest.json",
                          {.max_bytes = kMaxManifestBytes, .timeout_s = kManifestTimeoutS, .cancel = &stopping_});
  if (!body) return {K::kError, "could not reach the update server: " + error_text(body.status())};
  auto m = parse_manifest(*body);
  if (!m) return {K::kError, "unreadable manifest"};
  if (!verify_manifest(config_.public_key_hex, m->platform, m->version, m->size, m->sha256, m->sig))
    return {K::kError, kNotSigned};
  if (m->platform != kThisPlatform) {
    const std::string named = platform_is_plain(m->platform) ? m->platform : "another system";
    return {K::kError, "the update is for " + named + ", not " + std::string(kThisPlatform)};
  }
  if (!is_newer(m->version, config_.running_version)) return {K::kCurrent, {}};
  if (!size_plausible(m->size)) return {K::kError, "the signed size is not plausible"};
  // The version names the staged file; a signed one is trusted, but never
  // as a path.
  if (!version_is_plain(m->version)) return {K::kError, "the signed version is not plausible"};
  Outcome staged = stage_update(*m, fetcher);
  if (staged.kind == K::kReady) {
    std::lock_guard lock(mu_);
    status_.version = m->version;
    status_.notes = m->notes;
    ready_ = *m;
  }
  return staged;
}

SelfUpdater::Outcome SelfUpdater::stage_update(const Manifest& m, net::Fetcher& fetcher) {
  using K = Outcome::Kind;
  const std::string staged = staged_path(m.version);
  const std::string pending = files::join(update_dir(), "pending.json");
  auto write_pending = [&] {
    // The staged file is complete and this run reports ready; without the
    // record only the install at the next start is lost, and a later check
    // writes it again without downloading.
    trace_status("update: pending.json", ops_.write(pending, pending_json(m), false)).ignore_error();
  };
  if (auto have = ops_.read(staged); have && have->size() == m.size && crypto::sha256_hex(*have) == m.sha256) {
    write_pending();
    return {K::kReady, {}};
  }
  {
    std::lock_guard lock(mu_);
    status_.state = "downloading";
    status_.version = m.version;
  }
  auto body = fetcher.get(config_.base + "/download/tovra" + std::string(kExeSuffix),
                          {.max_bytes = static_cast<std::size_t>(kMaxExeBytes),
                           .timeout_s = kDownloadTimeoutS,
                           .cancel = &stopping_});
  if (!body) return {K::kError, "download failed: " + error_text(body.status())};
  if (body->size() != m.size || crypto::sha256_hex(*body) != m.sha256)
    return {K::kError, "the downloaded file does not match the signed manifest; deleted"};
  files::make_dirs(update_dir());
  const std::string tmp = files::join(update_dir(), "download.tmp");
  if (Status s = ops_.write(tmp, *body, false); !s.is_ok()) return {K::kError, error_text(s)};
  if (Status s = ops_.rename(tmp, staged); !s.is_ok()) return {K::kError, error_text(s)};
  write_pending();
  return {K::kReady, {}};
}

Status SelfUpdater::apply() {
  std::optional<Manifest> m;
  {
    std::lock_guard lock(mu_);
    if (status_.state == "ready") m = ready_;
  }
  if (!m) return Status::unavailable("no update is ready");
  return apply_update(*m);
}

Status SelfUpdater::apply_update(const Manifest& signed_facts) {
  const Manifest& m = signed_facts;
  if (!version_is_plain(m.version)) return Status::invalid_argument("the signed version is not plausible");
  if (m.platform != kThisPlatform ||
      !verify_manifest(config_.public_key_hex, m.platform, m.version, m.size, m.sha256, m.sig))
    return Status::invalid_argument("the update is not signed for this system");
  const std::string staged = staged_path(m.version);
  const std::string exe = config_.exe_path;
  if (exe.empty()) return Status::not_found("cannot find the running exe");
  auto bytes = ops_.read(staged);
  if (!bytes) return bytes.status();
  // The file waited on disk since it was checked; whatever changed it since
  // (another program, a failing disk) must not become the browser.
  if (bytes->size() != m.size || crypto::sha256_hex(*bytes) != m.sha256) {
    // Deleted so the next check downloads it again; one that will not go is
    // refused again by this same test.
    ops_.remove(staged).ignore_error();
    ops_.remove(files::join(update_dir(), "pending.json")).ignore_error();
    const Status bad = Status::corruption("the staged update no longer matches its signed manifest; deleted it");
    std::lock_guard lock(mu_);
    if (status_.state == "ready" && status_.version == m.version) {
      status_.state = "error";
      status_.error = bad.message();
      ready_.reset();
    }
    return bad;
  }
  if (bytes->size() < kMinExeBytes) return Status::invalid_argument("the downloaded file is too small");
  const std::string& hash = m.sha256;
  const std::string old = old_exe_path();
  // A copy left by an earlier swap; if it cannot go, the rename below says so.
  ops_.remove(old).ignore_error();
  if (Status s = ops_.rename(exe, old); !s.is_ok())
    return Status::io_error("cannot replace the exe here: " + s.message());
  // From here every failure puts the old executable back under its name;
  // if even that fails there is nothing left to try, so those are ignored.
  auto put_back = [&](bool remove_new) {
    if (remove_new) ops_.remove(exe).ignore_error();
    ops_.rename(old, exe).ignore_error();
  };
  if (Status s = ops_.write(exe, *bytes, true); !s.is_ok()) {
    put_back(false);  // the rename replaces a partial copy
    return Status::io_error("could not write the new exe: " + s.message());
  }
  auto back = ops_.read(exe);
  if (!back || crypto::sha256_hex(*back) != hash) {
    put_back(true);
    return Status::corruption("the copied file differs from the download; kept the old version");
  }
  if (Status s = ops_.start(exe); !s.is_ok()) {
    put_back(true);
    return Status::io_error("the new version would not start, kept the old one: " + s.message());
  }
  // The new copy is running; a record left behind is refused at its next
  // start because the version is no longer newer.
  ops_.remove(files::join(update_dir(), "pending.json")).ignore_error();
  return Status::ok();
}

bool SelfUpdater::install_pending(const std::string& data_dir) {
  const std::string dir = files::join(data_dir, "update");
  const std::string pending_path = files::join(dir, "pending.json");
  auto text = ops_.read(pending_path);
  if (!text) return false;
  auto m = parse_pending(*text);
  if (!m) return false;
  if (m->platform != kThisPlatform ||
      !verify_manifest(config_.public_key_hex, m->platform, m->version, m->size, m->sha256, m->sig))
    return false;
  if (!version_is_plain(m->version)) return false;
  const std::string staged = files::join(dir, "tovra-" + m->version + std::string(kExeSuffix));
  if (!is_newer(m->version, config_.running_version)) {
    // Installed already, or older than this build: nothing to keep. A file
    // that will not go is retried at the next start.
    ops_.remove(staged).ignore_error();
    ops_.remove(pending_path).ignore_error();
    return false;
  }
  // apply_update checks the staged file against the record, and deletes it
  // when it no longer matches.
  Status done = apply_update(*m);
  // Start-up goes on with this version; the trace is the only witness.
  trace_status("update at start", done).ignore_error();
  return done.is_ok();
}

void SelfUpdater::remove_previous_exe() {
  const std::string old = old_exe_path();
  // Usually absent; one that cannot be removed now is tried at every start.
  if (!old.empty() && files::exists(old)) ops_.remove(old).ignore_error();
}

}  // namespace tovra::update
