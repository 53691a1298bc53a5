// A stand-in for the desktop's file manager on a private session bus: it
// answers ShowItems and writes each call's addresses, one line a call, to the
// file named by its argument. Writes "<file>.ready" once it owns the name.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QObject>
#include <QStringList>

class FileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

 public:
  explicit FileManager(QString out) : out_(std::move(out)) {}

 public Q_SLOTS:
  void ShowItems(const QStringList& uris, const QString&) {
    QFile f(out_);
    if (f.open(QIODevice::Append)) f.write((uris.join(QLatin1Char(' ')) + QLatin1Char('\n')).toUtf8());
  }

 private:
  QString out_;
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 2;
  const QString out = QString::fromLocal8Bit(argv[1]);
  FileManager fm(out);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fm, QDBusConnection::ExportAllSlots) ||
      !bus.registerService(QStringLiteral("org.freedesktop.FileManager1")))
    return 1;
  QFile ready(out + QStringLiteral(".ready"));
  if (!ready.open(QIODevice::WriteOnly)) return 1;
  ready.close();
  return app.exec();
}

#include "fake_file_manager.moc"
