// talvor [--data-dir DIR]: opens (or creates) the database and shows the main window.
#include "talvor/database.h"
#include "talvor/datadirectory.h"
#include "talvor/diagnostics.h"
#include "talvor/ui/anaform.h"
#include "talvor/ui/applicationwindows.h"
#include "talvor/ui/filechooser.h"
#include "talvor/ui/identity.h"
#include "talvor/ui/prompter.h"
#include "talvor/ui/translation.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int exitError = 2;

void printError(const QString &text) { talvor::printDiagnostic("talvor", talvor::Priority::Error, text); }

// QApplication aborts when no display can be reached; check first so the operator
// gets our message instead.
bool displayAvailable()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
           || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

QString executableDirectory(const char *argv0)
{
    // /proc/self/exe is the real file even when started through a link or the PATH.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    if (self.exists())
        return QFileInfo(self.symLinkTarget()).absolutePath();
    return QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath();
}

const char usage[] =
    "Kullanım: talvor [--data-dir DİZİN] [--database postgresql://KULLANICI@SUNUCU:KAPI/VERİTABANI] [-v]\n"
    "  --data-dir DİZİN  veritabanının ve yedek dosyalarının dizini\n"
    "  --database ADRES  paylaşılan PostgreSQL veritabanı; yoksa TALVOR_DATABASE, yoksa\n"
    "                    ~/.config/talvor/talvor.conf dosyasındaki database= satırı;\n"
    "                    hiçbiri yoksa veri dizinindeki Database.db\n"
    "  -v, --verbose     Qt'nin kendi uyarıları da standart hataya yazılır\n"
    "  --version         sürümü yazar\n";

} // namespace

int main(int argc, char **argv)
{
    // A file size limit is then a write error the transfer cuts back from, not a kill mid-line.
    std::signal(SIGXFSZ, SIG_IGN);
    QString dataDirArg;
    bool verbose = false;
    QString databaseArg;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (std::strcmp(a, "--database") == 0 && i + 1 < argc && argv[i + 1][0] != '\0') {
            databaseArg = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strncmp(a, "--database=", 11) == 0 && a[11] != '\0') {
            databaseArg = QString::fromLocal8Bit(a + 11);
        } else if (std::strncmp(a, "--database", 10) == 0 && (a[10] == '\0' || a[10] == '=')) {
            printError(QStringLiteral("--database bir veritabanı adresi bekliyor."));
            std::fputs(usage, stderr);
            return exitError;
        } else if (std::strcmp(a, "--data-dir") == 0 && i + 1 < argc && argv[i + 1][0] != '\0') {
            dataDirArg = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strncmp(a, "--data-dir=", 11) == 0 && a[11] != '\0') {
            dataDirArg = QString::fromLocal8Bit(a + 11);
        } else if (std::strncmp(a, "--data-dir", 10) == 0 && (a[10] == '\0' || a[10] == '=')) {
            // An empty value would quietly open another data directory's database.
            printError(QStringLiteral("--data-dir bir dizin bekliyor."));
            std::fputs(usage, stderr);
            return exitError;
        } else if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            std::fputs(usage, stdout);
            return 0;
        } else if (std::strcmp(a, "--version") == 0) {
            std::puts("talvor " TALVOR_VERSION);
            return 0;
        } else if (std::strcmp(a, "-v") == 0 || std::strcmp(a, "--verbose") == 0) {
            verbose = true;
        } else if (a[0] == '-' && a[1] != '\0' && std::strncmp(a, "-platform", 9) != 0
                   && std::strncmp(a, "-style", 6) != 0) {
            // Qt's own -platform/-style options are left to QApplication.
            printError(QStringLiteral("Bilinmeyen seçenek: %1").arg(QString::fromLocal8Bit(a)));
            std::fputs(usage, stderr);
            return exitError;
        }
    }
    if (!displayAvailable()) {
        printError(QStringLiteral("Grafik ekran bulunamadı (DISPLAY ayarlı değil)."));
        return exitError;
    }

    // Before the application, whose start already warns (a missing XDG_RUNTIME_DIR).
    talvor::installQtMessageHandler("talvor", verbose);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("talvor"));
    QApplication::setApplicationVersion(QStringLiteral(TALVOR_VERSION));
    talvor::ui::setApplicationIdentity();
    talvor::ui::installTurkishTranslation(app);
    talvor::ui::useMetricCompatibleFonts();

    const QString dataDir = talvor::resolveDataDirectory(dataDirArg, executableDirectory(argv[0]));
    talvor::Database db(dataDir);
    talvor::ui::MessageBoxPrompter prompter;
    const talvor::Result<std::optional<talvor::ServerAddress>> server = talvor::chooseDatabase(databaseArg);
    if (server)
        db.setServer(*server);
    if (const talvor::Result<> opened = server ? db.open() : talvor::Failure(server.error()); !opened) {
        printError(opened.error().message);
        // Nobody can answer a box on the offscreen platform (scripts, tests).
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            prompter.message(nullptr, QMessageBox::Critical, QStringLiteral("Hata"), opened.error().message,
                             QMessageBox::Ok);
        return exitError;
    }

    talvor::ui::DialogFileChooser files;
    talvor::ui::ApplicationWindows windows(db, prompter, files);
    talvor::ui::ANAFORM window(db, prompter, windows);
    // Closing the main window ends the application at once, whatever else is open.
    QObject::connect(&window, &talvor::ui::ANAFORM::unloaded, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    window.show();
    return app.exec();
}
