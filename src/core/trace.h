#pragma once
#include <string_view>

namespace tovra {

// Appends "<ms> ms <message>\n" to "tovra-trace.txt" in the temporary folder
// when TOVRA_TRACE is set (checked on every call). The millisecond count
// starts at the first call that finds the variable set. Never fails loudly.
void trace(std::string_view message);

// Where trace lines go; tests point it elsewhere.
void set_trace_path_for_testing(const char* path);

}  // namespace tovra
