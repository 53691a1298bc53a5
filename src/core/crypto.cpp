/*
 * Wraps libsodium for random bytes, authenticated encryption, hashing, signature checks and text
 * encodings, with byte strings going in and out. Functions that depend on the library's setup call
 * init() themselves, so callers need no particular order. Input that fails to decrypt or decode
 * comes back as nullopt, and a signature that does not verify as false.
 */
#include "core/crypto.h"

#include <sodium.h>

namespace tovra::crypto {

bool init() {
  // sodium_init returns 0 the first time, 1 when already initialised and -1 on failure. The static
  // keeps the first result for later calls.
  static const bool ok = sodium_init() >= 0;
  return ok;
}

std::string random_bytes(std::size_t n) {
  init();
  std::string out(n, '\0');
  randombytes_buf(out.data(), n);
  return out;
}

std::string aead_seal(std::string_view key, std::string_view nonce, std::string_view aad,
                      std::string_view plain) {
  init();
  // The result is the ciphertext followed by the 16-byte tag, so 5 bytes of input give 21. The key
  // must be kKeyBytes long and the nonce kNonceBytes, and a nonce must not be used twice with the
  // same key.
  std::string out(plain.size() + kTagBytes, '\0');
  unsigned long long len = 0;
  crypto_aead_chacha20poly1305_ietf_encrypt(
      reinterpret_cast<unsigned char*>(out.data()), &len,
      reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
      reinterpret_cast<const unsigned char*>(aad.data()), aad.size(), nullptr,
      reinterpret_cast<const unsigned char*>(nonce.data()),
      reinterpret_cast<const unsigned char*>(key.data()));
  out.resize(static_cast<std::size_t>(len));
  return out;
}

std::optional<std::string> aead_open(std::string_view key, std::string_view nonce,
                                     std::string_view aad, std::string_view cipher_and_tag) {
  init();
  // The library sees only pointers for key and nonce, so their lengths are checked here. Input
  // shorter than a tag would make the subtraction below wrap around.
  if (key.size() != kKeyBytes || nonce.size() != kNonceBytes || cipher_and_tag.size() < kTagBytes)
    return std::nullopt;
  std::string out(cipher_and_tag.size() - kTagBytes, '\0');
  unsigned long long len = 0;
  // A nonzero result means the tag does not match the key, nonce, associated data and ciphertext;
  // no plaintext is returned then. A sealed empty message opens as an empty string, which is
  // distinct from nullopt.
  if (crypto_aead_chacha20poly1305_ietf_decrypt(
          reinterpret_cast<unsigned char*>(out.data()), &len, nullptr,
          reinterpret_cast<const unsigned char*>(cipher_and_tag.data()), cipher_and_tag.size(),
          reinterpret_cast<const unsigned char*>(aad.data()), aad.size(),
          reinterpret_cast<const unsigned char*>(nonce.data()),
          reinterpret_cast<const unsigned char*>(key.data())) != 0)
    return std::nullopt;
  out.resize(static_cast<std::size_t>(len));
  return out;
}

std::array<std::uint8_t, 32> sha256(std::string_view bytes) {
  init();
  std::array<std::uint8_t, 32> out{};
  crypto_hash_sha256(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                     bytes.size());
  return out;
}

std::string sha256_hex(std::string_view bytes) {
  auto d = sha256(bytes);
  return to_hex(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
}

bool ed25519_verify(std::string_view public_key, std::string_view message,
                    std::string_view signature) {
  init();
  // The verify call takes both as bare pointers and would read a fixed number of bytes from each,
  // so other lengths are turned away first.
  if (public_key.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES)
    return false;
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                     reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(),
                                     reinterpret_cast<const unsigned char*>(public_key.data())) ==
         0;
}

bool equal(std::string_view a, std::string_view b) {
  // sodium_memcmp takes the same time wherever the contents differ. Only a difference in length
  // returns early.
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string to_hex(std::string_view bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Unsigned, because a negative char would shift to a negative index. Byte AF gives 10 and 15,
  // hence "af".
  for (unsigned char c : bytes) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

std::optional<std::string> from_hex(std::string_view hex) {
  init();
  std::string out(hex.size() / 2 + 1, '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  // Decoding stops at the first character that is not a hex digit and leaves `end` there. For
  // "12zz" it stops after "12", so the comparison with the real end rejects the whole input.
  if (hex.size() % 2 != 0 ||
      sodium_hex2bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), hex.data(),
                     hex.size(), nullptr, &len, &end) != 0 ||
      end != hex.data() + hex.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

std::optional<std::string> from_base64(std::string_view b64) {
  init();
  // An upper bound: the division drops up to 3 characters, which hold at most 2 bytes, and the
  // extra 3 cover them. "TWFu" gets 6 bytes of room and uses 3.
  std::string out(b64.size() / 4 * 3 + 3, '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  // Spaces, tabs and line breaks are skipped, so wrapped text decodes. The variant is the standard
  // alphabet with padding; input left unread makes the result nullopt.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), b64.data(),
                        b64.size(), " \t\r\n", &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != b64.data() + b64.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

std::string to_base64(std::string_view bytes) {
  init();
  // The library's length counts a final NUL: 3 input bytes give 5, cut to 4 characters below.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

}  // namespace tovra::crypto
