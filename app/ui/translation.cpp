/*
 * Loads Qt's own Turkish strings from Qt's translations folder and installs them for the
 * application; a failed load frees the translator and returns false.
 */
#include "talvor/ui/translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace talvor::ui {

bool installTurkishTranslation(QCoreApplication &app)
{
    auto *translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_tr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return app.installTranslator(translator);
}

} // namespace talvor::ui
