/*
 * Creates, stores and reloads Ed25519 signing keys, and builds the signed JSON manifest for an
 * executable. Text from key_file_text is read back by parse_key_file, and the secret half of a
 * pair then signs in signed_manifest. The signature covers a message built from the platform,
 * version, size and hash, not the JSON text.
 */
#include "release.h"

#include <sodium.h>

#include "core/crypto.h"
#include "core/json.h"
#include "update/manifest.h"

namespace tovra::release {

KeyPair generate_key_pair() {
  crypto::init();
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(pk, sk);
  KeyPair k{std::string(reinterpret_cast<char*>(sk), sizeof sk), std::string(reinterpret_cast<char*>(pk), sizeof pk)};
  // The returned pair already holds its own copy, so this clears only the one on the stack.
  sodium_memzero(sk, sizeof sk);
  return k;
}

KeyPair key_pair_from_seed(std::string_view seed) {
  crypto::init();
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  unsigned char s[crypto_sign_SEEDBYTES] = {0};
  // A short seed is padded with zero bytes and a long one is cut at 32: "ab" gives 0x61, 0x62 and
  // thirty zeros.
  for (std::size_t i = 0; i < sizeof s && i < seed.size(); ++i) s[i] = static_cast<unsigned char>(seed[i]);
  crypto_sign_seed_keypair(pk, sk, s);
  return {std::string(reinterpret_cast<char*>(sk), sizeof sk), std::string(reinterpret_cast<char*>(pk), sizeof pk)};
}

std::string key_file_text(const KeyPair& k) { return std::string(kKeyFileHeader) + crypto::to_hex(k.secret) + "\n"; }

Result<KeyPair> parse_key_file(std::string_view text) {
  if (text.substr(0, kKeyFileHeader.size()) != kKeyFileHeader)
    return Status::invalid_argument("not a tovra-release-key 1 file");
  std::string_view body = text.substr(kKeyFileHeader.size());
  while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
  auto secret = crypto::from_hex(body);
  // The length must be settled first, because the libsodium calls below read fixed-size buffers
  // through bare pointers.
  if (!secret || secret->size() != crypto_sign_SECRETKEYBYTES) return Status::corruption("damaged key file");
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  // Copies the stored public half, the last 32 of the 64 bytes; the seed is the first 32, which is
  // why the same pointer serves as the seed below.
  crypto_sign_ed25519_sk_to_pk(pk, reinterpret_cast<const unsigned char*>(secret->data()));
  // libsodium's secret key carries its public half; recompute it from the
  // seed so a spliced file cannot sign for a key it does not hold.
  unsigned char pk2[crypto_sign_PUBLICKEYBYTES], sk2[crypto_sign_SECRETKEYBYTES];
  crypto_sign_seed_keypair(pk2, sk2, reinterpret_cast<const unsigned char*>(secret->data()));
  sodium_memzero(sk2, sizeof sk2);
  if (sodium_memcmp(pk, pk2, sizeof pk) != 0) return Status::corruption("the key file's halves do not match");
  return KeyPair{std::move(*secret), std::string(reinterpret_cast<char*>(pk), sizeof pk)};
}

Result<std::string> signed_manifest(std::string_view exe_bytes, const std::string& version,
                                    const std::string& notes, const KeyPair& key, std::string_view platform) {
  // All three checks come before hashing and signing, so refused input never gets a signature.
  if (!update::version_is_plain(version)) return Status::invalid_argument("the version must be plain, like 1.2.3");
  if (!update::platform_is_plain(platform))
    return Status::invalid_argument("the platform must be plain, like linux-x86_64");
  if (!update::size_plausible(exe_bytes.size()))
    return Status::invalid_argument("the executable is empty or larger than 64 MiB");
  const std::string sha = crypto::sha256_hex(exe_bytes);
  // A verifier has to rebuild these exact bytes from the manifest's fields, so the JSON below must
  // carry the same platform, version, size and hash.
  const std::string msg = update::signed_message(platform, version, exe_bytes.size(), sha);
  unsigned char sig[crypto_sign_BYTES];
  // The length output may be null because a detached Ed25519 signature is always 64 bytes.
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(msg.data()), msg.size(),
                       reinterpret_cast<const unsigned char*>(key.secret.data()));
  json::Json j = json::Json::object();
  j["platform"] = platform;
  j["version"] = version;
  j["size"] = static_cast<std::uint64_t>(exe_bytes.size());
  j["sha256"] = sha;
  j["sig"] = crypto::to_hex(std::string_view(reinterpret_cast<char*>(sig), sizeof sig));
  j["notes"] = notes;
  return json::dump(j);
}

}  // namespace tovra::release
