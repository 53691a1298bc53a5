#pragma once
// The print preview of a tab's page: pages, orientation and page setup from
// the preview itself, printing through the system's dialog, and "Save as
// PDF" under the page's title, made as safely as a download.
class QWebEngineView;

namespace tovra::qt {

struct ShellContext;

// Runs the preview for `view`'s page until it is closed.
void show_print_preview(QWebEngineView* view, const ShellContext& ctx);

}  // namespace tovra::qt
