// Widget tests run offscreen under one QApplication with the Turkish texts loaded.
#include "talvor/ui/translation.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    talvor::ui::installTurkishTranslation(app);
    return RUN_ALL_TESTS();
}
