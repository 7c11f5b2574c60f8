// talvor_screenshots DATADIR OUTDIR: opens each window on the database in DATADIR as the
// program would (the same fonts, translation and identity), lets it talk to its terminal,
// and saves what it shows as OUTDIR/<window>.png. scripts/screenshots.sh prepares the
// database and the simulator.
#include "talvor/database.h"
#include "talvor/diagnostics.h"
#include "talvor/ui/anaform.h"
#include "talvor/ui/ayarlar.h"
#include "talvor/ui/duzenle.h"
#include "talvor/ui/filechooser.h"
#include "talvor/ui/frmbellinfo.h"
#include "talvor/ui/identity.h"
#include "talvor/ui/perislem.h"
#include "talvor/ui/prompter.h"
#include "talvor/ui/tanimla.h"
#include "talvor/ui/translation.h"
#include "talvor/ui/windowfactory.h"
#include "talvor/ui/zilayar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QTableView>

#include <cstdio>
#include <functional>
#include <memory>

using namespace talvor;
using namespace talvor::ui;

namespace {

// Windows opened from a window are grabbed on their own.
class NoWindows : public WindowFactory {
public:
    void openDeviceDefinitions(QWidget *) override {}
    void openEightBell(QWidget *, const CihazRecord &) override {}
    void openPersonnel(QWidget *) override {}
    void openDeviceSettings(QWidget *, const QString &) override {}
};

class NoFiles : public FileChooser {
public:
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
};

// Lets the window paint and finish what it started (a connect timer, a read).
void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool shoot(QWidget &window, const QString &file, const std::function<void()> &afterShow = {})
{
    window.show();
    settle(300);
    if (afterShow) {
        afterShow();
        settle(300);
    }
    const bool saved = window.grab().save(file);
    std::printf("%s %s\n", saved ? "saved" : "NOT SAVED", file.toLocal8Bit().constData());
    window.close();
    return saved;
}

} // namespace

int main(int argc, char **argv)
{
    installQtMessageHandler("talvor_screenshots", false);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("talvor"));
    setApplicationIdentity();
    installTurkishTranslation(app);
    useMetricCompatibleFonts();
    if (argc != 3) {
        std::fputs("Kullanım: talvor_screenshots VERİ-DİZİNİ ÇIKTI-DİZİNİ\n", stderr);
        return 2;
    }
    Database db(QString::fromLocal8Bit(argv[1]));
    if (const Result<> opened = db.open(); !opened) {
        std::fprintf(stderr, "%s\n", opened.error().message.toLocal8Bit().constData());
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[2]));
    const QList<CihazRecord> devices = db.allDevices().valueOr({});
    if (devices.isEmpty()) {
        std::fputs("Veritabanında cihaz yok.\n", stderr);
        return 2;
    }
    ScriptedPrompter prompter;
    NoWindows windows;
    NoFiles files;
    bool ok = true;
    {
        TANIMLA w(db, prompter, files, windows);
        ok &= shoot(w, out.filePath(QStringLiteral("tanimla.png")));
    }
    {
        PERISLEM w(db, prompter);
        ok &= shoot(w, out.filePath(QStringLiteral("perislem.png")), [&] {
            // The first terminal ticked and its enrollments fetched.
            QAbstractItemModel *terminals = w.List1->model();
            terminals->setData(terminals->index(0, 0), Qt::Checked, Qt::CheckStateRole);
            w.fetch();
        });
    }
    {
        ZILAYAR w(db, prompter);
        // The last terminals, with their two-digit row numbers.
        ok &= shoot(w, out.filePath(QStringLiteral("zilayar.png")), [&] { w.DataGrid2->scrollToBottom(); });
    }
    {
        frmBellInfo w;
        w.prepare(devices.first());
        ok &= shoot(w, out.filePath(QStringLiteral("frmbellinfo.png")), [&] { w.read(); });
    }
    {
        AYARLAR w(db, prompter);
        w.Text1->setText(devices.first().cihazAd);
        ok &= shoot(w, out.filePath(QStringLiteral("ayarlar.png")), [] { settle(1500); });
    }
    {
        DUZENLE w(prompter,
                  [](const QString &, const QString &, const QString &, const QString &, QString *) { return true; });
        w.fill(QStringLiteral("2"), QStringLiteral("1001"), QStringLiteral("AYŞE YILMAZ"), QStringLiteral("Aktif"));
        ok &= shoot(w, out.filePath(QStringLiteral("duzenle.png")));
    }
    // Last: closing the main window closes the database, as at the end of the program.
    {
        ANAFORM w(db, prompter, windows);
        ok &= shoot(w, out.filePath(QStringLiteral("anaform.png")));
    }
    for (const auto &m : prompter.shown)
        std::printf("message: %s: %s\n", m.title.toLocal8Bit().constData(), m.text.toLocal8Bit().constData());
    return ok ? 0 : 1;
}
