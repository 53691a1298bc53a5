#pragma once
// The few texts of the toolkit's own windows (the print preview and the
// file pickers it and "Save … as" open), in the interface's language.
#include <QString>

namespace tovra::qt {

struct ShellContext;

enum class NativeText { kPrintPreview, kSaveAsPdf, kSaveAsPdfTip, kSaveAs };

QString native_text(const ShellContext& ctx, NativeText which);

}  // namespace tovra::qt
