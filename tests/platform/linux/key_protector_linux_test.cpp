// The per-user key protector: blobs open only under the same user's master
// secret and entropy, the master file is private, and nothing replaces a
// master secret that exists but cannot be used.
#include "platform/linux/key_protector_linux.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "core/crypto.h"
#include "core/files.h"
#include "core/vault.h"

namespace tovra {
namespace {

using linux_platform::LinuxKeyProtector;
using Use = LinuxKeyProtector::SecretService;

// Sets or clears an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class KeyProtectorLinuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("TOVRA_TEST_TMP");
    std::string root = base && *base ? base : "/tmp";
    files::make_dirs(root);
    std::string tmpl = files::join(root, "keyprot-XXXXXX");
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string sub(const char* name) const { return files::join(dir_, name); }
  static unsigned mode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
  }

  std::string dir_;
  const std::string key_ = crypto::random_bytes(32);
};

TEST_F(KeyProtectorLinuxTest, RoundTripsUnderAPrivateMasterFile) {
  const std::string config = files::join(sub("home"), ".config");  // none of it exists yet
  LinuxKeyProtector protector(config, Use::kNever);
  auto blob = protector.protect(key_, kVaultKeyEntropy);
  ASSERT_TRUE(blob.has_value());
  EXPECT_EQ(blob->size(), 1u + 12u + 32u + 16u);
  EXPECT_EQ((*blob)[0], '\x01');
  EXPECT_EQ(blob->find(key_), std::string::npos);

  EXPECT_EQ(protector.master_key_path(), files::join(config, "tovra/master.key"));
  EXPECT_EQ(files::read(protector.master_key_path()).value_or("").size(), 32u);
  EXPECT_EQ(mode_of(protector.master_key_path()), 0600u);
  EXPECT_EQ(mode_of(files::join(config, "tovra")), 0700u);
  EXPECT_EQ(mode_of(config), 0700u);

  // A later run (a new object) opens it; a second blob uses a fresh nonce.
  LinuxKeyProtector later(config, Use::kNever);
  EXPECT_EQ(later.unprotect(*blob, kVaultKeyEntropy), key_);
  auto again = later.protect(key_, kVaultKeyEntropy);
  ASSERT_TRUE(again.has_value());
  EXPECT_NE(*again, *blob);
  EXPECT_EQ(protector.unprotect(*again, kVaultKeyEntropy), key_);
  EXPECT_EQ(std::filesystem::directory_iterator(files::join(config, "tovra"))->path().filename(),
            "master.key");  // no temporary files left behind
}

TEST_F(KeyProtectorLinuxTest, DamagedForeignOrMisusedBlobsDoNotOpen) {
  LinuxKeyProtector protector(sub("cfg"), Use::kNever);
  const std::string blob = protector.protect(key_, kVaultKeyEntropy).value();
  struct Case {
    const char* name;
    std::string blob;
    std::string_view entropy;
  } cases[] = {
      {"version byte", std::string(1, '\x02') + blob.substr(1), kVaultKeyEntropy},
      {"nonce byte", blob.substr(0, 3) + char(blob[3] ^ 1) + blob.substr(4), kVaultKeyEntropy},
      {"ciphertext byte", blob.substr(0, 20) + char(blob[20] ^ 1) + blob.substr(21),
       kVaultKeyEntropy},
      {"tag byte", blob.substr(0, blob.size() - 1) + char(blob.back() ^ 1), kVaultKeyEntropy},
      {"cut", blob.substr(0, blob.size() - 1), kVaultKeyEntropy},
      {"header only", blob.substr(0, 13), kVaultKeyEntropy},
      {"empty", "", kVaultKeyEntropy},
      {"other entropy", blob, "Tovra vault key - key format v2"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(protector.unprotect(c.blob, c.entropy).has_value()) << c.name;
  }

  // Another user's (another config folder's) master secret cannot open it,
  // and trying does not make a master secret there.
  LinuxKeyProtector stranger(sub("other"), Use::kNever);
  EXPECT_FALSE(stranger.unprotect(blob, kVaultKeyEntropy).has_value());
  EXPECT_FALSE(files::exists(stranger.master_key_path()));
}

TEST_F(KeyProtectorLinuxTest, UnusableMasterFileIsNeverReplaced) {
  struct Case {
    const char* name;
    void (*make)(const std::string& path);
  } cases[] = {
      {"too short", [](const std::string& p) { EXPECT_TRUE(files::write(p, "short").is_ok()); }},
      {"empty", [](const std::string& p) { EXPECT_TRUE(files::write(p, "").is_ok()); }},
      {"a folder", [](const std::string& p) { files::make_dirs(p); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string config = files::join(dir_, c.name);
    LinuxKeyProtector protector(config, Use::kNever);
    ASSERT_TRUE(files::make_dirs(files::join(config, "tovra")));
    c.make(protector.master_key_path());
    const auto before = files::read(protector.master_key_path());
    EXPECT_FALSE(protector.protect(key_, kVaultKeyEntropy).has_value());
    EXPECT_EQ(files::read(protector.master_key_path()), before);
  }
}

TEST_F(KeyProtectorLinuxTest, WithoutASessionBusFallsBackToTheFile) {
  ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  ScopedEnv no_runtime("XDG_RUNTIME_DIR", sub("no-runtime").c_str());
  LinuxKeyProtector protector(sub("cfg"), Use::kUseIfRunning);
  auto blob = protector.protect(key_, kVaultKeyEntropy);
  ASSERT_TRUE(blob.has_value());
  EXPECT_TRUE(files::exists(protector.master_key_path()));
  EXPECT_EQ(protector.unprotect(*blob, kVaultKeyEntropy), key_);
}

TEST_F(KeyProtectorLinuxTest, DefaultConfigDirFollowsXdgThenHome) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* want;
  } cases[] = {
      {"/x/config", "/home/ada", "/x/config"},
      {"relative/config", "/home/ada", "/home/ada/.config"},
      {"", "/home/ada/", "/home/ada/.config"},
      {nullptr, "/home/bo", "/home/bo/.config"},
  };
  for (const auto& c : cases) {
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(LinuxKeyProtector::default_config_dir(), c.want) << (c.xdg ? c.xdg : "(unset)");
  }
}

TEST_F(KeyProtectorLinuxTest, VaultDataFromAnotherUserHasNoKeyAndIsKeptAside) {
  const std::string data = sub("data");
  ASSERT_TRUE(files::make_dirs(data));
  const std::string history = files::join(data, "history.json");
  {
    LinuxKeyProtector owner(sub("owner-config"), Use::kNever);
    Vault vault(data, owner);
    ASSERT_TRUE(vault.write_sealed(history, "[\"visited\"]").is_ok());
  }
  {
    LinuxKeyProtector owner(sub("owner-config"), Use::kNever);
    Vault vault(data, owner);
    EXPECT_TRUE(vault.has_key());
    EXPECT_EQ(vault.read_sealed(history), "[\"visited\"]");
  }
  const std::string sealed = files::read(history).value();
  const std::string key_file = files::read(files::join(data, "vault.key")).value();

  LinuxKeyProtector copier(sub("copier-config"), Use::kNever);
  Vault vault(data, copier);
  EXPECT_FALSE(vault.has_key());
  EXPECT_FALSE(vault.read_sealed(history).has_value());
  ASSERT_TRUE(vault.write_sealed(history, "[]").is_ok());
  EXPECT_EQ(files::read(history), "[]");
  EXPECT_EQ(files::read(history + ".unopened"), sealed);
  EXPECT_EQ(files::read(files::join(data, "vault.key")), key_file);
}

}  // namespace
}  // namespace tovra
