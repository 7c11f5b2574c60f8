/*
 * Checks which QVariant values count as a 32-bit number and which folder is picked for the data.
 * The folder test builds up its state step by step in one temporary tree, so its expectations
 * depend on their order.
 */
#include "talvor/datadirectory.h"
#include "talvor/records.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

using namespace talvor;

TEST(Records, ToInt32)
{
    struct Case {
        QVariant in;
        std::optional<int32_t> out;
    };
    // Surrounding blanks are allowed, but the whole text must be a number and fit: 2147483647 is
    // INT32_MAX, and one more gives nullopt rather than wrapping. 3.0 passes because it has no
    // fraction.
    const Case cases[] = {
        {QVariant(), std::nullopt},
        {QVariant(QMetaType(QMetaType::QString)), std::nullopt}, // Null text
        {QString(), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
        {QStringLiteral(" 38400 "), 38400},
        {QStringLiteral("-5"), -5},
        {QStringLiteral("12abc"), std::nullopt},
        {QStringLiteral("abc"), std::nullopt},
        {QStringLiteral("2147483647"), INT32_MAX},
        {QStringLiteral("2147483648"), std::nullopt},
        {QStringLiteral("99999999999"), std::nullopt},
        {QVariant(qlonglong(4370)), 4370},
        {QVariant(qlonglong(1) << 40), std::nullopt},
        {QVariant(3.0), 3},
        {QVariant(3.5), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(toInt32(c.in), c.out) << c.in.toString().toStdString();
}

TEST(Records, DataDirectoryChoice)
{
    QTemporaryDir tmp;
    const QString exeDir = tmp.filePath("bin");
    QDir().mkpath(exeDir);
    qputenv("XDG_DATA_HOME", tmp.filePath("xdg").toLocal8Bit());

    EXPECT_EQ(resolveDataDirectory(tmp.filePath("given"), exeDir), tmp.filePath("given"));
    EXPECT_EQ(resolveDataDirectory(QString(), exeDir), tmp.filePath("xdg/talvor"));
    // An existing Database.db in exeDir outranks XDG_DATA_HOME, though not a directory given
    // explicitly.
    QFile(exeDir + "/Database.db").open(QIODevice::WriteOnly);
    EXPECT_EQ(resolveDataDirectory(QString(), exeDir), exeDir);
    EXPECT_EQ(resolveDataDirectory(tmp.filePath("given"), exeDir), tmp.filePath("given"));

    qputenv("XDG_DATA_HOME", "relative/path"); // not absolute: ignored
    // Uses a folder without Database.db, since exeDir now has one and would win.
    EXPECT_EQ(resolveDataDirectory(QString(), tmp.filePath("elsewhere")), QDir::homePath() + "/.local/share/talvor");
    qunsetenv("XDG_DATA_HOME");
}
