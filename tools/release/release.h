#pragma once
// The release side of updates: the signing key file and the signed manifest.
// The private key never enters the repository or the browser.
#include <string>
#include <string_view>

#include "core/status.h"
#include "update/manifest.h"

namespace tovra::release {

// The key file: "tovra-release-key 1\n" then the 64-byte Ed25519 secret key
// (seed and public half) as 128 hex digits and a line feed.
inline constexpr std::string_view kKeyFileHeader = "tovra-release-key 1\n";

struct KeyPair {
  std::string secret;      // 64 bytes
  std::string public_key;  // 32 bytes
};

KeyPair generate_key_pair();
// The key pair of a 32-byte seed; for tests, which need a fixed throwaway key.
KeyPair key_pair_from_seed(std::string_view seed);
std::string key_file_text(const KeyPair& k);
// Refuses any other format version, a damaged body, or a secret whose
// public half does not match the one it carries.
Result<KeyPair> parse_key_file(std::string_view text);

// latest.json for `exe_bytes` as `version` with `notes`, built for
// `platform` ("linux-x86_64"; the browser installs only its own), signed
// with `key`. Refuses a version that could not name a file, an implausible
// size and a platform name that is not plain.
Result<std::string> signed_manifest(std::string_view exe_bytes, const std::string& version,
                                    const std::string& notes, const KeyPair& key,
                                    std::string_view platform = update::kThisPlatform);

}  // namespace tovra::release
