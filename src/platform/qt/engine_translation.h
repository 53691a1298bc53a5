#pragma once
// The engine's numbering turned into the program's, at the edge of the
// webview layer: nothing above it sees Chromium's or Qt's numbers.
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInfo>
#include <vector>

#include "api/page_policy.h"

namespace tovra::qt {

// What a request fetches. A favicon counts as an image and a navigation
// preload as the frame it loads for; kOther when none fits (workers,
// prefetches, plugin content and the like).
ResourceType resource_type(QWebEngineUrlRequestInfo::ResourceType type);

// How a load failed, for a Chromium network error code (net_error_list.h):
// the certificate errors, connection aborted, reset and cannot connect
// (refused or failed) are told apart; every other failure is kOther.
NavigationError navigation_error(int net_error);

// The permissions a feature needs, every one of which must be granted
// (a call with camera and microphone asks for both).
std::vector<PermissionKind> permission_kinds(QWebEnginePage::Feature feature);

}  // namespace tovra::qt
