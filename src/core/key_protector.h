#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tovra {

// Fixed extra input bound into every protected vault key. It names the product
// and the key format; changing it makes every existing vault.key unreadable.
inline constexpr std::string_view kVaultKeyEntropy = "Tovra vault key - key format v1";
static_assert(kVaultKeyEntropy.size() == 31);

// Wraps the vault key so that only the same user on the same machine can
// unwrap it. Implemented per platform; tests use an in-memory one.
class KeyProtector {
 public:
  virtual ~KeyProtector() = default;
  // The protected form of `bytes`, or nothing when protection is unavailable.
  virtual std::optional<std::string> protect(std::string_view bytes,
                                             std::string_view entropy) = 0;
  // The original bytes, or nothing for a blob this user cannot open (made
  // elsewhere, with other entropy, or damaged).
  virtual std::optional<std::string> unprotect(std::string_view blob,
                                               std::string_view entropy) = 0;
};

}  // namespace tovra
