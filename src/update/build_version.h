#pragma once
#include <string_view>

namespace tovra::update {

// The project version this build was made as, "major.minor.patch".
std::string_view built_version();

}  // namespace tovra::update
