#pragma once
// What the engine reads once, as the process starts it.
#include <QString>
#include <string>

#include "api/webview.h"

namespace tovra::qt {

// Puts `args` and the colour scheme into the engine's switches. Chromium reads
// them from the environment when the engine starts, so this runs before the
// application object exists; what the caller already put there (test and
// debugging switches) is kept, merged as join_engine_switches does.
void set_engine_arguments(const std::string& args, ColorScheme scheme);

// `ours` followed by `theirs`, one space between switches; a double-quoted
// value keeps its spaces. The engine keeps only the last of a repeated switch, so a
// feature list given twice would silently drop the first one's features:
// every --enable-features= and --disable-features= becomes one switch, in the
// place of its first appearance, with the features of all of them in order.
std::string join_engine_switches(const std::string& ours, const std::string& theirs);

// The web channel's client script from Qt's resources, "" when missing.
QString load_qwebchannel_js();

}  // namespace tovra::qt
