#pragma once
#include <string>
#include <vector>

namespace tovra::adbench {

// Prints, for the lists at `paths` (files, or folders of the six lists;
// none: the shared data folder), one row per kind of rule: the rules in the
// lists and how many the engine applies, skips by design, cannot apply and
// finds malformed; then the scriptlets whose code resources.json lacks.
int print_coverage(const std::vector<std::string>& paths);

}  // namespace tovra::adbench
