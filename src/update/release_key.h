#pragma once
#include <string_view>

namespace tovra::update {

// The public half of the project's release signing key (Ed25519, hex). The
// private half lives with the release process, never in the repository;
// tools/release makes and uses it.
inline constexpr std::string_view kReleasePublicKey =
    "a010b62b20ff87e9e4b265c3686a6a2f4edb24654c8ebfaebcd4fe44431d84ff";

}  // namespace tovra::update
