#include "update/build_version.h"

namespace tovra::update {

std::string_view built_version() { return TOVRA_VERSION; }

}  // namespace tovra::update
