#include "platform/qt/print_preview.h"

#include <QAction>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStandardPaths>
#include <QToolBar>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "core/download_target.h"
#include "core/trace.h"
#include "platform/qt/native_text.h"

namespace tovra::qt {
namespace {

// The file name a page's PDF gets: its title through the download rules,
// ending ".pdf".
std::string pdf_name(const QString& wanted) {
  QString base = wanted.trimmed();
  if (base.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) base.chop(4);
  if (base.isEmpty()) base = QStringLiteral("page");
  // A title is no path: its slashes belong to the name.
  base.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
  return downloads::safe_file_name(base.toStdString() + ".pdf");
}

// Asks where the PDF goes and writes it there with the preview's page setup.
void save_pdf(QWebEngineView* view, QPrinter& printer, QWidget* parent, const ShellContext& ctx) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  const QString suggested = QDir(folder).filePath(QString::fromStdString(pdf_name(view->title())));
  const QString chosen =
      QFileDialog::getSaveFileName(parent, native_text(ctx, NativeText::kSaveAsPdf), suggested,
                                   QStringLiteral("PDF (*.pdf)"));
  if (chosen.isEmpty()) return;
  // What the picker returns goes through the same rules as a download's
  // name: one plain name, made new in the folder, nothing followed.
  const QFileInfo info(chosen);
  auto path = downloads::reserve(info.absolutePath().toStdString(), pdf_name(info.fileName()));
  if (!path.is_ok()) {
    trace("print: could not make the PDF file: " + path.status().message());
    return;
  }
  const QString target = QString::fromStdString(path.value());
  QWebEnginePage* page = view->page();
  QObject::connect(page, &QWebEnginePage::pdfPrintingFinished, page,
                   [target](const QString& file, bool ok) {
                     if (file != target) return;
                     trace(ok ? "print: PDF saved" : "print: PDF failed");
                     if (!ok) downloads::release(file.toStdString());
                   });
  page->printToPdf(target, printer.pageLayout());
}

}  // namespace

void show_print_preview(QWebEngineView* view, const ShellContext& ctx) {
  if (!view || !view->page()) return;
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(view->title());
  QPrintPreviewDialog dialog(&printer, view->window());
  dialog.setWindowTitle(native_text(ctx, NativeText::kPrintPreview) + QStringLiteral(" - ") + view->title());
  dialog.resize(900, 700);
  QPointer<QWebEngineView> guarded(view);
  // The preview asks for the pages at once; the engine renders them later,
  // so the preview waits for them here.
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [guarded](QPrinter* p) {
    if (!guarded) return;
    QEventLoop wait;
    QObject::connect(guarded, &QWebEngineView::printFinished, &wait, [&wait](bool) { wait.quit(); });
    QObject::connect(guarded, &QObject::destroyed, &wait, &QEventLoop::quit);
    guarded->print(p);
    wait.exec();
    trace("print: preview ready");
  });
  if (auto* bar = dialog.findChild<QToolBar*>()) {
    bar->addSeparator();
    QAction* pdf = bar->addAction(native_text(ctx, NativeText::kSaveAsPdf));
    pdf->setObjectName(QStringLiteral("tv-save-pdf"));
    pdf->setShortcut(QKeySequence::Save);
    pdf->setToolTip(native_text(ctx, NativeText::kSaveAsPdfTip));
    QObject::connect(pdf, &QAction::triggered, &dialog, [guarded, &printer, &dialog, &ctx] {
      if (!guarded) return;
      save_pdf(guarded, printer, &dialog, ctx);
      dialog.accept();
    });
  }
  trace("print: preview open");
  dialog.exec();
}

}  // namespace tovra::qt
