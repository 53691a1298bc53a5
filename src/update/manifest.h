#pragma once
// The signed update manifest ("latest.json"), the staged-update record
// ("pending.json") and the rules that decide whether an offered version is
// acceptable. Pure functions: no files, no network, no shared state.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovra::update {

// The label that opens every signed message; the release tool signs the same.
// v2 added the platform line, so no older signature reads as a newer message.
inline constexpr std::string_view kSignLabel = "tovra-update-v2";
static_assert(kSignLabel.size() == 15);

// The system and processor this build runs on, as manifests name them: an
// executable signed for another one is never installed here.
#if defined(__linux__)
#define TOVRA_PLATFORM_OS "linux"
#elif defined(_WIN32)
#define TOVRA_PLATFORM_OS "windows"
#elif defined(__APPLE__)
#define TOVRA_PLATFORM_OS "macos"
#else
#define TOVRA_PLATFORM_OS "unknown"
#endif
#if defined(__x86_64__) || defined(_M_X64)
#define TOVRA_PLATFORM_ARCH "x86_64"
#elif defined(__aarch64__) || defined(_M_ARM64)
#define TOVRA_PLATFORM_ARCH "aarch64"
#elif defined(__i386__) || defined(_M_IX86)
#define TOVRA_PLATFORM_ARCH "x86"
#elif defined(__riscv) && __riscv_xlen == 64
#define TOVRA_PLATFORM_ARCH "riscv64"
#else
#define TOVRA_PLATFORM_ARCH "unknown"
#endif
inline constexpr std::string_view kThisPlatform = TOVRA_PLATFORM_OS "-" TOVRA_PLATFORM_ARCH;
#undef TOVRA_PLATFORM_OS
#undef TOVRA_PLATFORM_ARCH

// The largest executable an update may announce or download (64 MiB).
inline constexpr std::uint64_t kMaxExeBytes = 64ull * 1024 * 1024;

// The signed facts of one release, plus the notes shown to the user.
struct Manifest {
  std::string version;  // "" when missing or not a string
  std::uint64_t size = 0;  // 0 unless a non-negative JSON integer
  std::string sha256;
  std::string sig;
  std::string notes;
  std::string platform;  // "os-arch", as kThisPlatform; signed
  bool operator==(const Manifest&) const = default;
};

// Reads latest.json. Nothing only when the text is not JSON; members of the
// wrong type take their defaults, other members are ignored.
std::optional<Manifest> parse_manifest(std::string_view text);

// Reads pending.json (no notes). Nothing when it is missing or not JSON.
std::optional<Manifest> parse_pending(std::string_view text);
// pending.json as written after staging: compact, members platform, sha256,
// sig, size, version in that order.
std::string pending_json(const Manifest& m);

// label "\n" platform "\n" version "\n" size "\n" sha256, no trailing line feed.
std::string signed_message(std::string_view platform, std::string_view version, std::uint64_t size,
                           std::string_view sha256);

// The 64 signature bytes of `sig` (white space trimmed at both ends, hex of
// either case), or nothing when it is not exactly 128 hex digits.
std::optional<std::string> decode_signature(std::string_view sig);

// True when `sig` is a valid Ed25519 signature of the signed message under
// the public key given as 64 hex digits. False for a malformed key.
bool verify_manifest(std::string_view public_key_hex, std::string_view platform, std::string_view version,
                     std::uint64_t size, std::string_view sha256, std::string_view sig);
// The same for a release of this build's platform.
inline bool verify_manifest(std::string_view public_key_hex, std::string_view version, std::uint64_t size,
                            std::string_view sha256, std::string_view sig) {
  return verify_manifest(public_key_hex, kThisPlatform, version, size, sha256, sig);
}

// A plain platform name: lower-case letters, digits, '-' and '_', 1 to 32.
bool platform_is_plain(std::string_view platform);

// True when `offered` is newer than `running` by the first three dotted
// numeric pieces; an unreadable piece counts as 0 and the offered patch
// must be present to win on patch alone.
bool is_newer(std::string_view offered, std::string_view running);

// An announced size the updater will download: 1 byte to 64 MiB.
bool size_plausible(std::uint64_t size);

// The version becomes part of a file name: only letters, digits, '.', '-'
// and '+', 1 to 64 of them, not starting with '.'.
bool version_is_plain(std::string_view version);

}  // namespace tovra::update
