#pragma once
class QCoreApplication;

namespace talvor::ui {

// Loads Qt's own Turkish texts (qtbase_tr) so standard dialogs say "Evet", "Hayır",
// "İptal", "Tamam". Returns false when the translation is not installed.
bool installTurkishTranslation(QCoreApplication &app);

} // namespace talvor::ui
