// talvor [--data-dir DIR]: opens (or creates) the database and shows the main window.
#include "talvor/database.h"
#include "talvor/datadirectory.h"
#include "talvor/ui/anaform.h"
#include "talvor/ui/applicationwindows.h"
#include "talvor/ui/filechooser.h"
#include "talvor/ui/prompter.h"
#include "talvor/ui/translation.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QMessageBox>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int exitError = 2;

void printError(const QString &text) { std::fprintf(stderr, "talvor: %s\n", text.toLocal8Bit().constData()); }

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

const char usage[] = "Kullanım: talvor [--data-dir DİZİN] [--database postgresql://KULLANICI@SUNUCU:KAPI/VERİTABANI]\n"
                     "Veritabanı: --database, yoksa TALVOR_DATABASE, yoksa ~/.config/talvor/talvor.conf\n"
                     "dosyasındaki database= satırı; hiçbiri yoksa veri dizinindeki Database.db.\n";

// The windows ask for "MS Sans Serif" and "Times New Roman", which a Debian machine lacks;
// fontconfig's stand-in for the first (DejaVu Sans) is so wide that captions wrap.
// Liberation Serif (fonts-liberation2) has Times New Roman's metrics, Liberation Sans
// Arial's, close to MS Sans Serif's. Qt takes a substitute only when the family itself is
// missing, and only in this program, so the machine's other programs and a PC that has the
// real fonts are left as they are.
void useMetricCompatibleFonts()
{
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
}

} // namespace

int main(int argc, char **argv)
{
    QString dataDirArg;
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

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("talvor"));
    talvor::ui::installTurkishTranslation(app);
    useMetricCompatibleFonts();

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
