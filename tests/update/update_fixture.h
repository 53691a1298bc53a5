#pragma once
// Shared pieces of the updater tests: a throwaway signing key, manifests
// signed with it, and a scratch folder.
#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/crypto.h"
#include "core/json.h"
#include "release.h"
#include "update/manifest.h"

namespace tovra::update::testing {

// Fixed so that executables built for the swap test can carry its public half.
inline const release::KeyPair& test_key() {
  static const release::KeyPair k = release::key_pair_from_seed("tovra update tests throwaway key");
  return k;
}
inline std::string test_public_hex() { return crypto::to_hex(test_key().public_key); }

inline std::string sign_hex(const std::string& version, std::uint64_t size, const std::string& sha,
                            std::string_view platform = kThisPlatform) {
  const std::string msg = signed_message(platform, version, size, sha);
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(msg.data()), msg.size(),
                       reinterpret_cast<const unsigned char*>(test_key().secret.data()));
  return crypto::to_hex(std::string_view(reinterpret_cast<char*>(sig), sizeof sig));
}

// latest.json for `exe` as `version` built for `platform`, signed with the test key.
inline std::string manifest_for(const std::string& exe, const std::string& version, const std::string& notes = "",
                                std::string_view platform = kThisPlatform) {
  auto m = release::signed_manifest(exe, version, notes, test_key(), platform);
  return m ? *m : std::string();
}

// Bytes that pass the "too small" rule.
inline std::string exe_bytes(char fill, std::size_t n = 120000) { return std::string(n, fill); }

// A fresh folder under $TOVRA_TEST_TMP (or /tmp), removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    const char* base = std::getenv("TOVRA_TEST_TMP");
    std::filesystem::path root = base && *base ? base : "/tmp";
    std::filesystem::create_directories(root);
    std::string tmpl = (root / "tovra-update-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace tovra::update::testing
