#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Thin wrappers over libsodium so no other file includes it.
namespace tovra::crypto {

inline constexpr std::size_t kKeyBytes = 32;
inline constexpr std::size_t kNonceBytes = 12;
inline constexpr std::size_t kTagBytes = 16;

// REQUIRES: nothing; initialises libsodium once. False if it cannot start.
bool init();

// Fills `n` bytes from the operating system's secure random source.
std::string random_bytes(std::size_t n);

// ChaCha20-Poly1305 IETF (RFC 8439) with additional data. Returns
// ciphertext followed by the 16-byte tag.
// REQUIRES: key.size() == 32, nonce.size() == 12.
std::string aead_seal(std::string_view key, std::string_view nonce, std::string_view aad,
                      std::string_view plain);
// Nothing when the tag does not verify (wrong key, damaged or cut input).
std::optional<std::string> aead_open(std::string_view key, std::string_view nonce,
                                     std::string_view aad, std::string_view cipher_and_tag);

std::array<std::uint8_t, 32> sha256(std::string_view bytes);
std::string sha256_hex(std::string_view bytes);

// Ed25519 detached-signature check. False on any size mismatch.
bool ed25519_verify(std::string_view public_key, std::string_view message,
                    std::string_view signature);

// Constant-time equality for secrets of the same length.
bool equal(std::string_view a, std::string_view b);

std::string to_hex(std::string_view bytes);
std::optional<std::string> from_hex(std::string_view hex);
std::optional<std::string> from_base64(std::string_view b64);
std::string to_base64(std::string_view bytes);

}  // namespace tovra::crypto
