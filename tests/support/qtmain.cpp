// The one main of the widget suites: offscreen unless a platform is asked for, one
// QApplication for every test and, in the application's suites, the Turkish Qt texts.
#include <gtest/gtest.h>

#include <QApplication>

#ifdef TALVOR_TEST_TURKISH
#include "talvor/ui/translation.h"
#endif

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
#ifdef TALVOR_TEST_TURKISH
    talvor::ui::installTurkishTranslation(app);
#endif
    return RUN_ALL_TESTS();
}
