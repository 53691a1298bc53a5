#pragma once
// What the engine reads once, as the process starts it.
#include <QString>
#include <string>

#include "api/webview.h"

namespace tovra::qt {

// Puts `args` and the colour scheme into the engine's switches. Chromium reads
// them from the environment when the engine starts, so this runs before the
// application object exists; what the caller already put there (test and
// debugging switches) is kept.
void set_engine_arguments(const std::string& args, ColorScheme scheme);

// The web channel's client script from Qt's resources, "" when missing.
QString load_qwebchannel_js();

}  // namespace tovra::qt
