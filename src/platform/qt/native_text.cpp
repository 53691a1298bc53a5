#include "platform/qt/native_text.h"

#include "platform/qt/shell_context.h"

namespace tovra::qt {
namespace {

struct Row {
  NativeText which;
  const char* en;
  const char* nb;
};

constexpr Row kTexts[] = {
    {NativeText::kPrintPreview, "Print preview", "Forhåndsvisning"},
    {NativeText::kSaveAsPdf, "Save as PDF…", "Lagre som PDF…"},
    {NativeText::kSaveAsPdfTip, "Save as PDF (Ctrl+S)", "Lagre som PDF (Ctrl+S)"},
    {NativeText::kSaveAs, "Save as", "Lagre som"},
};

}  // namespace

QString native_text(const ShellContext& ctx, NativeText which) {
  const bool nb = ctx.norwegian && ctx.norwegian();
  for (const Row& r : kTexts)
    if (r.which == which) return QString::fromUtf8(nb ? r.nb : r.en);
  return QString();
}

}  // namespace tovra::qt
