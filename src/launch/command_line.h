#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "api/scripted_run.h"  // EnvLookup

// The switches a person types or a desktop launcher passes. The maintenance
// switches are read first (parse_maintenance) and keep their own rules.
namespace tovra::launch {

struct CommandLine {
  enum class Kind { kBrowse, kHelp, kVersion, kBadSwitch };
  Kind kind = Kind::kBrowse;
  // "--new-window": a tab of its own even without an address (the desktop
  // entry's action); "--private": that tab, or the address given, private.
  bool new_tab = false;
  bool private_tab = false;
  std::string bad_switch;  // the first one not known, for kBadSwitch
};

// Any argument after the program path that begins with "--" must be one of
// ours: a typo would otherwise start the browser as if nothing were asked.
// "--help" wins over "--version", both over an unknown switch.
CommandLine parse_command_line(const std::vector<std::string>& args);

// The data folder the browser would use, as data_dir() resolves it, without
// creating anything ("" when it would fall back to the temporary folder).
std::string data_dir_path(const EnvLookup& env);

// The usage text: switches, environment variables and the data folder.
std::string usage_text(std::string_view resolved_data_dir);

}  // namespace tovra::launch
