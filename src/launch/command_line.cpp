#include "launch/command_line.h"

#include <algorithm>

#include "core/files.h"

namespace tovra::launch {
namespace {

// Switches read elsewhere: the maintenance runs (the program starts itself
// with them) and ours below.
constexpr std::string_view kKnown[] = {"--wipe",       "--register", "--uninstall", "--unregister",
                                       "--help",       "--version",  "--new-window", "--private"};

bool known(std::string_view a) { return std::find(std::begin(kKnown), std::end(kKnown), a) != std::end(kKnown); }

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine c;
  bool help = false, version = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") help = true;
    else if (a == "--version") version = true;
    else if (a == "--new-window") c.new_tab = true;
    else if (a == "--private") c.private_tab = c.new_tab = true;
    else if (a.starts_with("--") && !known(a) && c.bad_switch.empty()) c.bad_switch = a;
  }
  if (help) c.kind = CommandLine::Kind::kHelp;
  else if (version) c.kind = CommandLine::Kind::kVersion;
  else if (!c.bad_switch.empty()) c.kind = CommandLine::Kind::kBadSwitch;
  return c;
}

std::string data_dir_path(const EnvLookup& env) {
  if (auto d = env("TOVRA_DATA")) return *d;
  if (auto x = env("XDG_DATA_HOME"); x && !x->empty() && (*x)[0] == '/') return files::join(*x, "Tovra");
  if (auto h = env("HOME"); h && !h->empty()) return files::join(files::join(*h, ".local/share"), "Tovra");
  return files::join(files::temp_dir(), "Tovra");
}

std::string usage_text(std::string_view resolved_data_dir) {
  std::string t =
      "Usage: tovra [--new-window] [--private] [ADDRESS | /ABSOLUTE/FILE]\n"
      "       tovra --help | --version\n"
      "\n"
      "Opens ADDRESS (http, https, tovra or file) or a local file given by its full path.\n"
      "When Tovra is already running on the same data folder, the address opens as a\n"
      "new tab there and its window comes to the front.\n"
      "\n"
      "  --new-window   open a new tab page even when no address is given\n"
      "  --private      open the address, or a new tab page, in a private tab\n"
      "  --help         show this text and exit\n"
      "  --version      show the version and exit\n"
      "  --uninstall    remove what \"Install Tovra\" wrote under ~/.local (keeps your data)\n"
      "\n"
      "Environment:\n"
      "  TOVRA_DATA         data folder, used exactly as given\n"
      "  XDG_DATA_HOME      the data folder is $XDG_DATA_HOME/Tovra (default ~/.local/share/Tovra)\n"
      "  TOVRA_RENDERING    gpu or software: force a rendering path\n"
      "  TOVRA_TRACE        write a trace to tovra-trace.txt in the temporary folder\n"
      "  TOVRA_WAIT_PID     wait up to 15 s for this process to end before starting\n"
      "  TOVRA_UPDATE_DELAY seconds before the first update check (45)\n"
      "  QTWEBENGINE_CHROMIUM_FLAGS  switches for the web engine (not taken on the command line)\n"
      "\n"
      "Data folder: ";
  t += resolved_data_dir;
  t += "\n";
  return t;
}

}  // namespace tovra::launch
