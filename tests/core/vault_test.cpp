// Sealed files and the vault key: format, tamper detection, plain fallback,
// and the two data-safety rules (never replace an unreadable key, never save
// over a sealed file this run could not open).
#include "core/vault.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "core/crypto.h"
#include "core/files.h"

namespace tovra {
namespace {

// Evaluates the expression once, so a save passed to it runs a single time. A failure prints the
// Status text and the test goes on, and the do/while makes the macro usable as one statement.
#define EXPECT_OK(expr)                                  \
  do {                                                   \
    const ::tovra::Status status_ = (expr);              \
    EXPECT_TRUE(status_.is_ok()) << status_.to_string(); \
  } while (0)

// A protector whose blobs open only under the same secret and entropy, like
// a real one tied to a user; `fail_protect` stands in for an unusable store.
class FakeProtector : public KeyProtector {
 public:
  // By default every instance draws its own secret, so two of them cannot open each other's blobs.
  // Tests use that to play a different user.
  explicit FakeProtector(std::string secret = crypto::random_bytes(32))
      : secret_(std::move(secret)) {}
  // The blob is the nonce followed by the sealed bytes, with the entropy as additional data. A
  // blob made with one entropy therefore does not open with another.
  std::optional<std::string> protect(std::string_view bytes, std::string_view entropy) override {
    // Counted before the hook and the failure switch, so a refused attempt shows up in the count
    // too.
    ++protect_calls;
    if (on_protect) on_protect();
    if (fail_protect) return std::nullopt;
    std::string nonce = crypto::random_bytes(crypto::kNonceBytes);
    return nonce + crypto::aead_seal(secret_, nonce, entropy, bytes);
  }
  std::optional<std::string> unprotect(std::string_view blob, std::string_view entropy) override {
    ++unprotect_calls;
    // A blob shorter than the nonce is turned down here, because substr throws when its start lies
    // past the end.
    if (blob.size() < crypto::kNonceBytes) return std::nullopt;
    return crypto::aead_open(secret_, blob.substr(0, crypto::kNonceBytes), entropy,
                             blob.substr(crypto::kNonceBytes));
  }
  bool fail_protect = false;
  // Runs inside protect(), before the blob exists, which lets a test change the directory while a
  // vault is halfway through making its key.
  std::function<void()> on_protect;
  // Tells whether a vault tried to make a key: 0 means it did not get as far as protecting one.
  int protect_calls = 0;
  int unprotect_calls = 0;

 private:
  std::string secret_;
};

// Gives each test its own directory and one protector. A second Vault built over the same pair
// plays the next run of the same user, with nothing carried over but the files.
class VaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A variable that is set but empty counts as unset.
    const char* base = std::getenv("TOVRA_TEST_TMP");
    std::string root = base && *base ? base : "/tmp";
    files::make_dirs(root);
    std::string tmpl = files::join(root, "vault-XXXXXX");
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and dir_ can be
    // taken from it only afterwards.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // With an error_code, a failed cleanup does not throw out of the teardown.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string path(const std::string& name) const { return files::join(dir_, name); }
  std::string bytes_of(const std::string& name) const {
    // A missing or unreadable file comes back as an empty string, so an expected value should be
    // non-empty or the size checked first.
    return files::read(path(name)).value_or("");
  }

  std::string dir_;
  FakeProtector protector_;
};

TEST_F(VaultTest, EmptyContentSealsTo32BytesAndReadsBack) {
  Vault vault(dir_, protector_);
  EXPECT_OK(vault.write_sealed(path("history.json"), ""));
  const std::string raw = bytes_of("history.json");
  // 4 bytes of magic, 12 of nonce, no ciphertext and a 16-byte tag make 32, the smallest size a
  // sealed file can have.
  ASSERT_EQ(raw.size(), 32u);
  EXPECT_EQ(raw.substr(0, 4), "TVR1");
  // Empty content is a successful read of an empty string, not an error.
  EXPECT_EQ(vault.read_sealed(path("history.json")), std::string());
  EXPECT_FALSE(files::exists(path("history.tmp")));
}

TEST_F(VaultTest, FormatIsStandardAeadWithTheMagicAsAdditionalData) {
  Vault vault(dir_, protector_);
  EXPECT_OK(vault.write_sealed(path("session.json"), "{\"tabs\":[]}"));
  const std::string raw = bytes_of("session.json");
  // The 11 bytes of content give 11 bytes of ciphertext, so the file grows by the same 32 bytes as
  // for empty content: 43 in total.
  ASSERT_EQ(raw.size(), 11u + 32u);
  // Recover the key the way a later run would, and open the file by hand.
  auto key = protector_.unprotect(bytes_of("vault.key"), kVaultKeyEntropy);
  ASSERT_TRUE(key.has_value());
  ASSERT_EQ(key->size(), 32u);
  // Bytes 0 to 3 are the magic, 4 to 15 the nonce, and from 16 on the ciphertext with its tag at
  // the end.
  auto plain = crypto::aead_open(*key, raw.substr(4, 12), "TVR1", raw.substr(16));
  EXPECT_EQ(plain, "{\"tabs\":[]}");
  // The magic is authenticated although it is stored in the open: the same key, nonce and
  // ciphertext fail under another magic.
  EXPECT_FALSE(crypto::aead_open(*key, raw.substr(4, 12), "TVR2", raw.substr(16)).has_value());
}

TEST_F(VaultTest, DamagedSealedFilesReadAsNothing) {
  // The content is 28 bytes, so the file is 60: index 16 is the first ciphertext byte, 57 lies in
  // the tag and 5 in the nonce. No case touches the magic or goes below 32 bytes, otherwise the
  // file would pass as plain instead of damaged.
  struct Case {
    const char* name;
    void (*damage)(std::string&);
  } cases[] = {
      {"ciphertext byte flipped", [](std::string& s) { s[16] ^= 0x01; }},
      {"tag byte flipped", [](std::string& s) { s[s.size() - 3] ^= 0x80; }},
      {"nonce byte flipped", [](std::string& s) { s[5] ^= 0x01; }},
      {"last byte cut", [](std::string& s) { s.pop_back(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Vault vault(dir_, protector_);
    EXPECT_OK(vault.write_sealed(path("bookmarks.json"), "[{\"u\":\"https://a.example/\"}]"));
    std::string raw = bytes_of("bookmarks.json");
    c.damage(raw);
    ASSERT_TRUE(files::write(path("bookmarks.json"), raw).is_ok());
    // A new vault has to load the key from vault.key, as a later run would, so the failure comes
    // from the file and not from the state of the vault that wrote it.
    auto read = Vault(dir_, protector_).read_sealed(path("bookmarks.json"));
    EXPECT_TRUE(read.status().is_corruption()) << read.status().to_string();
    // The text matters because a missing key is reported as corruption as well, with a different
    // message.
    EXPECT_NE(read.status().message().find("seal does not open"), std::string::npos);
  }
}

TEST_F(VaultTest, PlainFilesAreReadAsTheyAreAndSealedAtTheNextSave) {
  // One byte less than the smallest sealed file, so the magic alone does not make a file count as
  // sealed.
  const std::string short_magic = "TVR1" + std::string(27, 'x');  // 31 bytes
  const std::string plain_json = R"([{"u":"https://a.example/","t":1}])";
  ASSERT_TRUE(files::write(path("stats.json"), short_magic).is_ok());
  ASSERT_TRUE(files::write(path("history.json"), plain_json).is_ok());
  Vault vault(dir_, protector_);
  EXPECT_EQ(vault.read_sealed(path("stats.json")), short_magic);
  EXPECT_EQ(vault.read_sealed(path("history.json")), plain_json);
  EXPECT_TRUE(vault.read_sealed(path("missing.json")).status().is_not_found());

  EXPECT_OK(vault.write_sealed(path("history.json"), plain_json));
  EXPECT_EQ(bytes_of("history.json").substr(0, 4), "TVR1");
  EXPECT_EQ(Vault(dir_, protector_).read_sealed(path("history.json")), plain_json);
  // The plain file had been read in full, so replacing it loses nothing and no copy is set aside.
  EXPECT_FALSE(files::exists(path("history.json.unopened")));
}

TEST_F(VaultTest, EverySaveDrawsANewNonceAndTheKeyIsLoadedOnce) {
  Vault vault(dir_, protector_);
  EXPECT_OK(vault.write_sealed(path("a.json"), "same"));
  const std::string first = bytes_of("a.json");
  EXPECT_OK(vault.write_sealed(path("a.json"), "same"));
  const std::string second = bytes_of("a.json");
  // A repeated nonce under one key would break the encryption, so equal content must still give
  // different files.
  EXPECT_NE(first.substr(4, 12), second.substr(4, 12));
  EXPECT_NE(first, second);
  EXPECT_EQ(vault.read_sealed(path("a.json")), "same");
  // The older bytes open under another name: the nonce is taken from the file itself and the file
  // name is not part of the seal.
  ASSERT_TRUE(files::write(path("b.json"), first).is_ok());
  EXPECT_EQ(vault.read_sealed(path("b.json")), "same");
  EXPECT_EQ(protector_.protect_calls, 1);
  // The vault that made the key keeps it in memory, so two saves and two reads never had to unwrap
  // it.
  EXPECT_EQ(protector_.unprotect_calls, 0);

  // A later run reuses the stored key instead of making a new one.
  Vault later(dir_, protector_);
  EXPECT_EQ(later.read_sealed(path("a.json")), "same");
  EXPECT_EQ(protector_.protect_calls, 1);
  // The counters belong to the shared protector and run on across vaults, so this 1 comes from the
  // later vault alone.
  EXPECT_EQ(protector_.unprotect_calls, 1);
}

TEST_F(VaultTest, UnopenableKeyFileMeansNoKeyAndIsNeverReplaced) {
  struct Case {
    const char* name;
    bool foreign;  // a real blob made under another user's secret
  } cases[] = {{"random bytes", false}, {"foreign protector", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases share the test's directory, so leftovers such as the .unopened copy from the
    // first would spoil the second.
    std::filesystem::remove_all(dir_);
    files::make_dirs(dir_);
    std::string key_blob;
    {
      FakeProtector other;
      // Either way a real vault first writes a real sealed history, so there is something to lose
      // when the key stops opening.
      Vault first(dir_, c.foreign ? other : protector_);
      EXPECT_OK(first.write_sealed(path("history.json"), "old history"));
      key_blob = bytes_of("vault.key");
    }
    if (!c.foreign) {
      // Noise of the same length as the real blob, so the key is refused for its content and not
      // for its size.
      key_blob = crypto::random_bytes(key_blob.size());
      ASSERT_TRUE(files::write(path("vault.key"), key_blob).is_ok());
    }
    const std::string sealed_before = bytes_of("history.json");

    Vault vault(dir_, protector_);
    EXPECT_FALSE(vault.has_key());
    EXPECT_EQ(bytes_of("vault.key"), key_blob);
    // Told apart from damage: there is no key, and why.
    auto read = vault.read_sealed(path("history.json"));
    EXPECT_TRUE(read.status().is_corruption());
    EXPECT_NE(read.status().message().find("no key: vault.key does not open for this user"),
              std::string::npos)
        << read.status().to_string();

    // The sealed file is kept aside once; then the new content goes out plain.
    EXPECT_OK(vault.write_sealed(path("history.json"), "[]"));
    EXPECT_EQ(bytes_of("history.json"), "[]");
    EXPECT_EQ(bytes_of("history.json.unopened"), sealed_before);
    EXPECT_OK(vault.write_sealed(path("history.json"), "[1]"));
    EXPECT_EQ(bytes_of("history.json"), "[1]");
    // The second save found the plain file written by the first one, so nothing more was moved and
    // the kept copy is still the sealed original.
    EXPECT_EQ(bytes_of("history.json.unopened"), sealed_before);
    EXPECT_FALSE(files::exists(path("history.json.unopened.1")));

    // A file that was absent before is simply written plain.
    EXPECT_OK(vault.write_sealed(path("stats.json"), "{}"));
    EXPECT_EQ(bytes_of("stats.json"), "{}");
    EXPECT_EQ(bytes_of("vault.key"), key_blob);
  }
}

TEST_F(VaultTest, BadTagFileIsMovedAsideToTheNextFreeName) {
  Vault vault(dir_, protector_);
  EXPECT_OK(vault.write_sealed(path("history.json"), "good"));
  std::string damaged = bytes_of("history.json");
  // The last byte is part of the tag, so the file keeps its magic and length and fails on
  // authentication.
  damaged.back() ^= 0x01;
  ASSERT_TRUE(files::write(path("history.json"), damaged).is_ok());
  ASSERT_TRUE(files::write(path("history.json.unopened"), "earlier").is_ok());
  ASSERT_TRUE(files::write(path("history.json.unopened.1"), "earlier 1").is_ok());

  EXPECT_TRUE(vault.read_sealed(path("history.json")).status().is_corruption());
  EXPECT_OK(vault.write_sealed(path("history.json"), "fresh"));
  EXPECT_EQ(vault.read_sealed(path("history.json")), "fresh");
  EXPECT_EQ(bytes_of("history.json.unopened"), "earlier");
  EXPECT_EQ(bytes_of("history.json.unopened.1"), "earlier 1");
  // The plain .unopened name and .1 are taken, so the damaged file goes to .2 and both earlier
  // copies stay as they were.
  EXPECT_EQ(bytes_of("history.json.unopened.2"), damaged);
}

TEST_F(VaultTest, MissingKeyWithUnwritableDataDirWritesPlain) {
  // A data directory below a regular file can be written by nobody, root included.
  ASSERT_TRUE(files::write(path("blocker"), "x").is_ok());
  const std::string data = files::join(path("blocker"), "data");
  Vault vault(data, protector_);
  EXPECT_FALSE(vault.has_key());
  // The key was made and protected, and it was storing it that failed. A key that is not on disk
  // could not be loaded by the next run, so the vault goes without one.
  EXPECT_EQ(protector_.protect_calls, 1);

  // Writes are still attempted, plain: one into a writable folder lands.
  EXPECT_OK(vault.write_sealed(path("session.json"), "{\"plain\":true}"));
  EXPECT_EQ(bytes_of("session.json"), "{\"plain\":true}");
}

TEST_F(VaultTest, KeyThatCannotBeProtectedOrStoredMeansNoKey) {
  // Set before the vault is built, so its first attempt to make a key already fails.
  protector_.fail_protect = true;
  Vault vault(dir_, protector_);
  EXPECT_OK(vault.write_sealed(path("history.json"), "[]"));
  EXPECT_EQ(bytes_of("history.json"), "[]");
  EXPECT_FALSE(files::exists(path("vault.key")));
}

TEST_F(VaultTest, UnreadableKeyFileNeverCausesANewKey) {
  // A key path that exists but cannot be read as a file.
  ASSERT_TRUE(files::make_dirs(path("vault.key")));
  Vault vault(dir_, protector_);
  EXPECT_FALSE(vault.has_key());
  // Existing but unreadable is not treated as missing: had the vault started on a new key,
  // protect() would have been called.
  EXPECT_EQ(protector_.protect_calls, 0);
  EXPECT_TRUE(std::filesystem::is_directory(path("vault.key")));
}

TEST_F(VaultTest, KeyMadeMeanwhileByAnotherProcessIsUsedNotReplaced) {
  std::string theirs;
  protector_.on_protect = [&] {
    // Another process finishes its own key while this one is making one.
    protector_.on_protect = nullptr;
    Vault other(dir_, protector_);
    EXPECT_OK(other.write_sealed(path("session.json"), "theirs"));
    theirs = bytes_of("vault.key");
  };
  Vault vault(dir_, protector_);
  EXPECT_TRUE(vault.has_key());
  EXPECT_EQ(bytes_of("vault.key"), theirs);
  // This opens only with the other vault's key, so the stored key was really taken over and not
  // just left on disk.
  EXPECT_EQ(vault.read_sealed(path("session.json")), "theirs");
  EXPECT_FALSE(files::exists(path("vault.key.tmp")));
}

TEST_F(VaultTest, FailedWriteKeepsTheOldFile) {
  Vault vault(dir_, protector_);
  EXPECT_OK(vault.write_sealed(path("downloads.json"), "v1"));
  ASSERT_TRUE(files::make_dirs(path("downloads.tmp")));  // the twin cannot be written
  // The new content goes to downloads.tmp first, so a failure there happens before downloads.json
  // is touched.
  EXPECT_TRUE(vault.write_sealed(path("downloads.json"), "v2").is_io_error());
  EXPECT_EQ(vault.read_sealed(path("downloads.json")), "v1");
}

TEST_F(VaultTest, LostKeyIsNamedWhenOldFilesDoNotOpen) {
  EXPECT_OK(Vault(dir_, protector_).write_sealed(path("history.json"), "old"));
  // With the key file gone, the next vault makes a new key that cannot open what the old one
  // sealed.
  ASSERT_TRUE(files::remove(path("vault.key")));
  Vault vault(dir_, protector_);
  auto read = vault.read_sealed(path("history.json"));
  EXPECT_TRUE(read.status().is_corruption());
  EXPECT_NE(read.status().message().find("vault.key was made new this run"), std::string::npos)
      << read.status().to_string();
}

TEST_F(VaultTest, UnreadableFileIsKeptAsideBeforeTheFirstSave) {
  // A path that cannot be read as a file: not found would be wrong, and so
  // would writing over it.
  ASSERT_TRUE(files::make_dirs(path("session.json/inner")));
  Vault vault(dir_, protector_);
  EXPECT_TRUE(vault.read_sealed(path("session.json")).status().is_io_error());
  EXPECT_OK(vault.write_sealed(path("session.json"), "new"));
  EXPECT_EQ(vault.read_sealed(path("session.json")), "new");
  // The directory was moved as a whole, with its contents, to free the name for the new file.
  EXPECT_TRUE(std::filesystem::is_directory(path("session.json.unopened/inner")));
}

TEST_F(VaultTest, FileThatCannotBeMovedAsideIsNeverWrittenOver) {
  ASSERT_TRUE(files::write(path("vault.key"), "not a key").is_ok());
  // 44 bytes with the magic count as sealed by form. No real seal is needed, since the key file
  // does not open anyway.
  const std::string sealed = "TVR1" + std::string(40, 's');
  ASSERT_TRUE(files::write(path("history.json"), sealed).is_ok());
  ASSERT_TRUE(files::write(path("history.json.unopened"), "0").is_ok());
  // Together with the name without a number, these take all kMaxAsideNames places a file could be
  // moved to.
  for (int i = 1; i < files::kMaxAsideNames; ++i) {
    ASSERT_TRUE(files::write(path("history.json.unopened." + std::to_string(i)), "n").is_ok());
  }
  Vault vault(dir_, protector_);
  EXPECT_TRUE(vault.read_sealed(path("history.json")).status().is_corruption());
  // The second attempt shows that the vault does not forget after one refusal that the file is
  // still unsaved elsewhere.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Status s = vault.write_sealed(path("history.json"), "[]");
    EXPECT_TRUE(s.is_io_error()) << s.to_string();
    EXPECT_EQ(bytes_of("history.json"), sealed);
  }
  // Once a name is free again, the next save keeps the file there and goes ahead.
  ASSERT_TRUE(files::remove(path("history.json.unopened.500")));
  EXPECT_OK(vault.write_sealed(path("history.json"), "[]"));
  EXPECT_EQ(bytes_of("history.json"), "[]");
  EXPECT_EQ(bytes_of("history.json.unopened.500"), sealed);
}

}  // namespace
}  // namespace tovra
