#pragma once
#include <optional>

// The engine's numbering turned into the program's, at the edge of the
// webview layer.
namespace tovra::qt {

// The web error status for a Chromium network error code, for the failures
// that may mean an upgraded host refuses https: the certificate errors (1 to
// 5), connection aborted (9), reset (10) and cannot connect (12). Nothing
// for every other failure: the engine's own error page stays.
std::optional<int> web_error_status(int net_error);

// The web resource context for the engine's resource type number
// (QWebEngineUrlRequestInfo::ResourceType); 0 ("other") when none fits.
int web_resource_context(int engine_resource_type);

}  // namespace tovra::qt
