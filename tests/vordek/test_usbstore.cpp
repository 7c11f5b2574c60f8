// The USB store and enroll-data files: the file's exact bytes, the walk back out in phase
// order, the checks, full tables, and files that are refused without touching the store.
// A scripted link with nothing expected proves that no call reaches the link.
#include "automation/error.h"
#include "fakelink.h"
#include "quorvil_codec/bytes.h"
#include "vordek/codepage.h"
#include "vordek/dispatch.h"
#include "vordek/enrollment.h"
#include "vordek/names.h"
#include "vordek/state.h"
#include "vordek/usbstore.h"
#include "vordek/vordek.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using automation::AutomationError;
using automation::IntArray;
using automation::MemberKind;
using automation::Variant;
using vordek::VORDEK;
using vordek::test::FakeLink;

namespace {

// Length in bytes of a template record. A short template is kept at this length too, with zeros
// after its own part.
constexpr std::size_t kSize = vordek::kEnrollDataSize;

// A full-format terminal form with its header: privilege at 1, backup at 3, enroll at 4.
vordek::EnrollBytes fullTemplate(uint8_t seed, int32_t enroll, uint8_t backup, uint8_t privilege)
{
    // The bytes rise by 7 modulo 256, so seed 3 gives 4, 11, 18 and so on; a shifted or cut
    // template then differs from the expected one. The header fields are written over this pattern
    // afterwards.
    vordek::EnrollBytes t{};
    for (std::size_t i = 0; i < kSize; ++i)
        t[i] = uint8_t(seed + i * 7 + 1);
    t[52] = 0; // never the short mark by chance
    t[vordek::kFullPrivilegeOffset] = privilege;
    t[vordek::kFullBackupOffset] = backup;
    quorvil::codec::putU32(t.data() + vordek::kFullEnrollOffset, uint32_t(enroll));
    return t;
}

vordek::EnrollBytes shortTemplate(uint8_t seed, int32_t enroll, uint8_t backup, uint8_t privilege)
{
    // The full header gets zeros, so a reader that took the numbers from there would not find the
    // ones this function was given.
    vordek::EnrollBytes t = fullTemplate(seed, 0, 0, 0);
    std::fill(t.begin() + vordek::kShortTemplateSize, t.end(), uint8_t(0));
    quorvil::codec::putU32(t.data() + vordek::kShortMarkOffset, vordek::kShortTemplateMark);
    t[vordek::kShortPrivilegeOffset] = privilege;
    t[vordek::kShortBackupOffset] = backup;
    quorvil::codec::putU32(t.data() + vordek::kShortEnrollOffset, uint32_t(enroll));
    return t;
}

// Turns the terminal form into the words a caller passes in and gets back. The parameter is a
// copy, so scrambling it leaves the caller's template in terminal form for later comparisons.
std::vector<int32_t> callerWords(vordek::EnrollBytes t)
{
    vordek::scrambleEnrollData(t);
    std::vector<int32_t> out(vordek::kEnrollDataWords);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = int32_t(quorvil::codec::getU32(t.data() + 4 * i));
    return out;
}

// As the application passes it: 356 integers.
Variant callerArray(const vordek::EnrollBytes &terminalForm)
{
    std::vector<int32_t> w = callerWords(terminalForm);
    // The extra word lies behind the template and is not part of the record: what comes back later
    // is compared with callerWords, which lacks it.
    w.push_back(0);
    return Variant(IntArray{0, w});
}

// Uses the codec's own putU32, so the expected file bytes follow the same byte order as the
// records.
QByteArray le32(uint32_t v)
{
    QByteArray b(4, '\0');
    quorvil::codec::putU32(reinterpret_cast<uint8_t *>(b.data()), v);
    return b;
}

// A file that cannot be opened reads as empty, so callers compare the result with contents that
// are not empty.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Truncation matters where one path is rewritten for several cases: the tail of a longer
    // earlier file would otherwise stay behind.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Everything the store holds that a later call can see.
QByteArray storeDigest()
{
    // The digest takes in the counts, the cursors, the phase and the format flag, then the used
    // part of each table. Bytes beyond a table's count are left out, as no later call can see
    // them.
    vordek::UsbStore &s = vordek::sharedState().usb;
    vordek::UsbTables &t = s.tables();
    QByteArray d;
    for (int32_t v : {t.templates.count, t.passwords.count, t.cards.count, t.names.count, t.glyphs.count,
                      s.templateCursor, s.passwordCursor, s.cardCursor, int32_t(s.phase), int32_t(s.shortFormat)})
        d += le32(uint32_t(v));
    const auto add = [&d](const auto &table) {
        d.append(reinterpret_cast<const char *>(table.records.data()), qsizetype(table.usedBytes()));
    };
    add(t.templates);
    add(t.passwords);
    add(t.cards);
    add(t.names);
    add(t.glyphs);
    return d;
}

// The starting values are ones no delivery in these tests writes, apart from the flag and the
// empty data, so an output that a call left alone can be recognised.
struct Delivered {
    bool ok = false;
    int32_t enroll = -1, backup = -1, privilege = -1, password = -1;
    Variant data;
    QString name = QStringLiteral("(unwritten)");
    int32_t error = -1;
};

class UsbStore : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        vordek::setLastError(0);
        // The store is shared by the whole process, so it is emptied and its walk set back to the
        // start before each test.
        control.UsbEnrollDataStart();
    }
    void TearDown() override { EXPECT_TRUE(link.verify()) << link.report(); }

    Delivered next()
    {
        Delivered d;
        d.password = -1;
        d.ok = control.GetUsbEnrollData(d.enroll, d.backup, d.privilege, d.data, d.password, d.name);
        // Read straight after the delivery, because any later operation may replace the last
        // error.
        control.GetLastError(d.error);
        return d;
    }

    // Enroll 7: a template (backup 0) and a password (backup 10), named ALI.
    void storeAli(const vordek::EnrollBytes &t)
    {
        // Both calls carry the same enroll number and name, which adds one name record and not
        // two.
        ASSERT_TRUE(control.SetUsbEnrollData(7, 0, 1, callerArray(t), 0, QStringLiteral("ALI")));
        ASSERT_TRUE(control.SetUsbEnrollData(7, 10, 1, Variant(), 4321, QStringLiteral("ALI")));
    }

    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    FakeLink link; // nothing expected: no call may reach it
    VORDEK control;
    QTemporaryDir dir;
};

} // namespace

TEST_F(UsbStore, TheAliFileHoldsTheTagTheCountsAndTheRecordsByteForByte)
{
    // The header says 9, 3 and 2 while storeAli passes 7, 0 and 1. The file has to keep the header
    // as it is, which shows that the store does not rewrite it.
    const vordek::EnrollBytes t = fullTemplate(3, 9, 3, 2);
    storeAli(t);
    int32_t error = -1;
    control.GetLastError(error);
    EXPECT_EQ(error, 0);
    ASSERT_TRUE(control.EnrollDataSaveTOFile(path("ali.dat")));

    QByteArray want = "DrevoEnrollData";
    ASSERT_EQ(want.size(), 15);
    // The counts stand for templates, passwords, cards, names and glyphs in that order. With the
    // 15-byte tag they take 35 bytes, and the records follow in the same order.
    for (uint32_t n : {1u, 1u, 0u, 1u, 4u})
        want += le32(n);
    want.append(reinterpret_cast<const char *>(t.data()), qsizetype(kSize)); // the terminal form
    // Enroll number and privilege share one word: 7 << 4 | 1 is 113. The record has no backup
    // number; the table it lies in gives it, 10 for passwords and 11 for cards.
    want += le32(7u << 4 | 1u) + le32(4321);
    // A name record is 24 bytes: the enroll number, the 16-byte field padded with spaces, and four
    // zero bytes.
    want += le32(7) + QByteArray("ALI") + QByteArray(13, ' ') + QByteArray(4, '\0');
    // Glyphs in the order the field is walked: A, L, I, then the padding's space.
    for (char ch : {'A', 'L', 'I', ' '}) {
        const vordek::AsciiGlyph &g = vordek::AsciiGlyphTable[std::size_t(ch - 0x20)];
        // A glyph record is 32 bytes: the character's code, a zero byte for a one-byte code,
        // twelve column bytes at 2 to 13, and zeros to the end.
        QByteArray record(32, '\0');
        record[0] = ch;
        for (int i = 0; i < 12; ++i)
            record[2 + i] = char(g[std::size_t(i)]);
        want += record;
    }
    // Compared as hex so that a mismatch prints as readable text and not as raw bytes.
    EXPECT_EQ(readFile(path("ali.dat")).toHex(), want.toHex());
    EXPECT_EQ(QFile(path("ali.dat")).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0)
        << "passwords and cards are for the operator alone";
}

TEST_F(UsbStore, AFileReadsBackInPhaseOrderWithTheHeaderNumbersAndTheName)
{
    const vordek::EnrollBytes t = fullTemplate(3, 7, 3, 2);
    storeAli(t);
    ASSERT_TRUE(control.EnrollDataSaveTOFile(path("ali.dat")));

    // Emptied first, so whatever is delivered below can have come from the file alone.
    control.UsbEnrollDataStart();
    vordek::setLastError(3);
    ASSERT_TRUE(control.EnrollDataReadFromFile(path("ali.dat")));
    int32_t error = 0;
    control.GetLastError(error);
    EXPECT_EQ(error, 3) << "reading a file leaves the last error alone";

    // The template: numbers from its own header, not from the call that stored it.
    Delivered d = next();
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.error, 0);
    EXPECT_EQ(d.enroll, 7);
    EXPECT_EQ(d.backup, 3);
    EXPECT_EQ(d.privilege, 2);
    EXPECT_EQ(d.password, -1) << "a template leaves dwPassWord alone";
    ASSERT_EQ(d.data.type(), automation::VarType::IntArray);
    // The template comes back scrambled into the caller's form, without the extra word that
    // callerArray added.
    EXPECT_EQ(d.data.toIntArray().data, callerWords(t));
    EXPECT_EQ(d.name, QStringLiteral("ALI") + QString(13, u' '));

    d = next();
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.enroll, 7);
    EXPECT_EQ(d.backup, 10);
    // A password has no header of its own, so its privilege is the one passed to SetUsbEnrollData.
    EXPECT_EQ(d.privilege, 1);
    EXPECT_EQ(d.password, 4321);
    EXPECT_TRUE(d.data.isEmpty()) << "a password leaves dwEnrollData alone";
    EXPECT_EQ(d.name, QStringLiteral("ALI") + QString(13, u' '));

    // Asked twice, since the end of the walk has to last: the second call must not begin again at
    // the templates.
    for (int i = 0; i < 2; ++i) {
        d = next();
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.error, 6);
        EXPECT_EQ(d.name, QStringLiteral("(unwritten)"));
    }
}

TEST_F(UsbStore, TheWalkGoesThroughEveryPhaseAndAnUnnamedEnrollmentGetsAnEmptyName)
{
    // Stored as card, password, template and delivered as template, password, card: the phase
    // decides the order, not the order of the calls. The card number has its top bit set and must
    // come back unchanged.
    ASSERT_TRUE(control.SetUsbEnrollData(5, 11, 0, Variant(), int32_t(0x80000005u), QString()));
    ASSERT_TRUE(control.SetUsbEnrollData(6, 10, 3, Variant(), 99, QStringLiteral("VELİ")));
    // Backup 24 goes into the template table, and the walk then reports 4 from the template's
    // header. The call passes no name; the one delivered was stored with the password, because
    // names are found by enroll number.
    ASSERT_TRUE(control.SetUsbEnrollData(6, 24, 3, callerArray(fullTemplate(1, 6, 4, 3)), 0, QString()));
    Delivered d = next();
    EXPECT_TRUE(d.ok && d.enroll == 6 && d.backup == 4 && d.privilege == 3);
    EXPECT_EQ(d.name, QStringLiteral("VELİ") + QString(12, u' ')) << "through the process code page";
    d = next();
    EXPECT_TRUE(d.ok && d.enroll == 6 && d.backup == 10 && d.password == 99);
    d = next();
    EXPECT_TRUE(d.ok && d.enroll == 5 && d.backup == 11 && d.privilege == 0);
    EXPECT_EQ(d.password, int32_t(0x80000005u));
    // The empty name is written to the output, which started as the unwritten marker.
    EXPECT_EQ(d.name, QString());
    EXPECT_FALSE(next().ok);
}

TEST_F(UsbStore, ASecondNameForTheSameEnrollNumberKeepsTheFirst)
{
    ASSERT_TRUE(control.SetUsbEnrollData(7, 10, 0, Variant(), 1, QStringLiteral("ALI")));
    ASSERT_TRUE(control.SetUsbEnrollData(7, 11, 0, Variant(), 2, QStringLiteral("VELI")));
    ASSERT_TRUE(control.SetUsbEnrollData(8, 11, 0, Variant(), 3, QString()));
    // Three calls leave one name: the first adds it, the second finds number 7 already named, and
    // the third has nothing to add.
    EXPECT_EQ(vordek::sharedState().usb.tables().names.count, 1) << "an empty name adds none";
    Delivered d = next();
    EXPECT_EQ(d.name, QStringLiteral("ALI") + QString(13, u' '));
    d = next();
    EXPECT_EQ(d.backup, 11);
    EXPECT_EQ(d.name, QStringLiteral("ALI") + QString(13, u' '));
}

TEST_F(UsbStore, AShortTemplateMakesTheSaveWriteTheShortTagAndReadsItsShortHeader)
{
    const vordek::EnrollBytes t = shortTemplate(5, 12, 2, 1);
    // Storing a short template sets the store's format flag, and the save chooses its tag by that
    // flag.
    ASSERT_TRUE(control.SetUsbEnrollData(12, 2, 1, callerArray(t), 0, QString()));
    ASSERT_TRUE(control.EnrollDataSaveTOFile(path("short.dat")));
    EXPECT_TRUE(readFile(path("short.dat")).startsWith("XaltaEnrollData"));

    // This also clears the format flag, which the second save below relies on.
    control.UsbEnrollDataStart();
    ASSERT_TRUE(control.EnrollDataReadFromFile(path("short.dat")));
    const Delivered d = next();
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.enroll, 12);
    EXPECT_EQ(d.backup, 2);
    EXPECT_EQ(d.privilege, 1);
    EXPECT_EQ(d.data.toIntArray().data, callerWords(t));

    // The read leaves the flag as Start left it.
    ASSERT_TRUE(control.EnrollDataSaveTOFile(path("again.dat")));
    EXPECT_TRUE(readFile(path("again.dat")).startsWith("DrevoEnrollData"));
}

TEST_F(UsbStore, SetChecksLeaveTheLastErrorAndUnhandledBackupsGiveFour)
{
    const Variant data = callerArray(fullTemplate(1, 1, 0, 0));
    struct Case {
        int32_t enroll, backup, privilege;
        bool ok;
        int32_t error; // 3: left as it was
    };
    // Enroll numbers run from 1 to 99,999,999 and privileges from 0 to 3. A value outside them, or
    // a backup such as -1 or 14, is refused with the last error untouched. Backups 12, 13 and 33
    // get past that check but no table takes them, which gives 4.
    const Case cases[] = {
        {0, 10, 0, false, 3}, {100000000, 10, 0, false, 3}, {99999999, 10, 0, true, 0}, {1, -1, 0, false, 3},
        {1, 14, 0, false, 3}, {1, 12, 0, false, 4},         {1, 13, 0, false, 4},       {1, 33, 0, false, 4},
        {1, 21, 0, true, 0},  {1, 10, 4, false, 3},         {1, 10, -1, false, 3},      {1, 11, 3, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.enroll << "/" << c.backup << "/" << c.privilege);
        vordek::setLastError(3);
        // The template goes along in every case, and the password and card cases have no use for
        // it.
        EXPECT_EQ(control.SetUsbEnrollData(c.enroll, c.backup, c.privilege, data, 0, QString()), c.ok);
        int32_t error = 0;
        control.GetLastError(error);
        EXPECT_EQ(error, c.error);
    }
    const vordek::UsbTables &t = vordek::sharedState().usb.tables();
    // The three accepted rows went to three different tables, one record each, so the refused rows
    // added nothing.
    EXPECT_EQ(t.templates.count, 1); // backup 21
    EXPECT_EQ(t.passwords.count, 1);
    EXPECT_EQ(t.cards.count, 1);

    // A template from a Variant without an array is an automation error, with last error 5.
    EXPECT_THROW(control.SetUsbEnrollData(1, 0, 0, Variant(int32_t(4)), 0, QString()), AutomationError);
    // The last error is set as well as the exception thrown, so a caller that catches it can still
    // ask for the code.
    int32_t error = 0;
    control.GetLastError(error);
    EXPECT_EQ(error, 5);
    // Fewer than 1,420 bytes: nothing is read past them.
    EXPECT_FALSE(control.SetUsbEnrollData(1, 0, 0, Variant(IntArray{0, std::vector<int32_t>(354)}), 0, QString()));
    control.GetLastError(error);
    // 354 words are 1,416 bytes, one word short of a template.
    EXPECT_EQ(error, 4);
    EXPECT_EQ(t.templates.count, 1);
}

TEST_F(UsbStore, AFullTableRefusesWithFiveAndOverwritesNothing)
{
    // This reference is kept across UsbEnrollDataStart, which empties the tables in place.
    vordek::UsbTables &t = vordek::sharedState().usb.tables();
    const Variant data = callerArray(fullTemplate(1, 1, 0, 0));
    struct Case {
        const char *table;
        int32_t backup;
        QString name;
        std::function<void()> fill;
    };
    // Raising the count alone makes a table look full without storing thousands of records. The
    // name case stores a password, so its own table has room and only the name can be refused.
    const Case cases[] = {
        {"templates", 0, QString(), [&] { t.templates.count = vordek::kUsbTemplateCapacity; }},
        {"passwords", 10, QString(), [&] { t.passwords.count = vordek::kUsbPasswordCapacity; }},
        {"cards", 11, QString(), [&] { t.cards.count = vordek::kUsbCardCapacity; }},
        {"names", 10, QStringLiteral("YENİ"), [&] { t.names.count = vordek::kUsbNameCapacity; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        // Clears the count raised by the case before, so that one table at a time is full.
        control.UsbEnrollDataStart();
        c.fill();
        const QByteArray before = storeDigest();
        vordek::setLastError(0);
        EXPECT_FALSE(control.SetUsbEnrollData(3, c.backup, 0, data, 77, c.name));
        int32_t error = 0;
        control.GetLastError(error);
        EXPECT_EQ(error, 5);
        // In the name case this also shows that the password was not stored ahead of its refused
        // name.
        EXPECT_EQ(storeDigest(), before);
    }
    // The last case left the name count at its capacity, and the checks below need every table
    // empty.
    control.UsbEnrollDataStart();

    // The real path to a full template table: 3,000 fit, the next does not.
    for (int32_t i = 0; i < vordek::kUsbTemplateCapacity; ++i)
        ASSERT_TRUE(control.SetUsbEnrollData(1 + i / 10, i % 10, 0, data, 0, QString()));
    EXPECT_FALSE(control.SetUsbEnrollData(999, 0, 0, data, 0, QStringLiteral("X")));
    // The refused template's name must not stay behind as a name without an enrollment.
    EXPECT_EQ(t.names.count, 0);
    EXPECT_TRUE(control.SetUsbEnrollData(999, 10, 0, data, 5, QStringLiteral("X"))) << "other tables still take";

    // The glyph table only stops growing.
    control.UsbEnrollDataStart();
    // A full glyph table does not refuse the call: the password and the name are stored and the
    // new glyphs are left out.
    t.glyphs.count = vordek::kUsbGlyphCapacity;
    EXPECT_TRUE(control.SetUsbEnrollData(4, 10, 0, data, 1, QStringLiteral("Q")));
    EXPECT_EQ(t.glyphs.count, vordek::kUsbGlyphCapacity);
    EXPECT_EQ(t.names.count, 1);
}

TEST_F(UsbStore, InASingleByteCodePageEveryByteIsACharacterWithItsOwnGlyph)
{
    vordek::UsbTables &t = vordek::sharedState().usb.tables();
    // The 14 characters hold 11 different codes: Ü comes twice and A three times, and the
    // padding's space is already there from between the two words.
    ASSERT_TRUE(control.SetUsbEnrollData(1, 10, 0, Variant(), 0, QStringLiteral("ŞÜKRÜ ÇAĞLAYAN")));
    // Ş Ü K R space Ç A Ğ L Y N, each once, in the order the field is walked.
    const uint8_t codes[] = {0xDE, 0xDC, 'K', 'R', ' ', 0xC7, 'A', 0xD0, 'L', 'Y', 'N'};
    ASSERT_EQ(t.glyphs.count, int32_t(std::size(codes)));
    for (std::size_t i = 0; i < std::size(codes); ++i) {
        SCOPED_TRACE(i);
        const uint8_t *g = t.glyphs.record(i);
        EXPECT_EQ(g[0], codes[i]);
        // The second byte is zero for a one-byte code; a double-byte code keeps its first byte
        // there.
        EXPECT_EQ(g[1], 0);
        // Its six columns of each band, as the name's bitmap has them.
        std::array<uint8_t, 17> field{};
        // The bitmap has two bands of 96 columns. A character drawn alone fills cell 0, which is
        // bytes 0 to 5 of the first band and 96 to 101 of the second.
        std::array<uint8_t, 192> bitmap{};
        const char one = char(codes[i]);
        QStringDecoder decoder("windows-1254");
        // The code is decoded back to its character first, since the renderer takes text and not
        // bytes.
        vordek::RenderNameBitmap(decoder.decode(QByteArrayView(&one, 1)), 16, field.data(), bitmap.data());
        EXPECT_TRUE(std::equal(bitmap.begin(), bitmap.begin() + 6, g + 2));
        EXPECT_TRUE(std::equal(bitmap.begin() + 96, bitmap.begin() + 102, g + 8));
        // Bytes 14 to 31 lie beyond the glyph's twelve columns and stay zero.
        EXPECT_TRUE(std::all_of(g + 14, g + 32, [](uint8_t b) { return b == 0; }));
    }
    // A letter after a Turkish one is present already: nothing new.
    ASSERT_TRUE(control.SetUsbEnrollData(2, 10, 0, Variant(), 0, QStringLiteral("ÇAY")));
    EXPECT_EQ(t.glyphs.count, int32_t(std::size(codes)));
}

TEST_F(UsbStore, InADoubleByteCodePageBytesFromEightyOnStartTwoByteGlyphs)
{
    // The destructor puts the code page back even when an ASSERT leaves the test early; later
    // tests in the process would otherwise run under GBK.
    struct CodePage {
        CodePage() { vordek::setProcessCodePage("GBK"); }
        ~CodePage() { vordek::setProcessCodePage("windows-1254"); }
    } gbk;
    vordek::UsbTables &t = vordek::sharedState().usb.tables();
    // 丄 is 0x81 0x41: one two-byte code.
    ASSERT_TRUE(control.SetUsbEnrollData(1, 10, 0, Variant(), 0, QStringLiteral("丄")));
    // One glyph for the wide character and one for the space that pads the field.
    ASSERT_EQ(t.glyphs.count, 2);
    // The low byte comes first and the lead byte second, the reverse of their order in the text.
    EXPECT_EQ(t.glyphs.record(0)[0], 0x41);
    EXPECT_EQ(t.glyphs.record(0)[1], 0x81);
    EXPECT_EQ(t.glyphs.record(1)[0], 0x20);
    // A one-byte character counts as present when any code's low byte matches it.
    ASSERT_TRUE(control.SetUsbEnrollData(2, 10, 0, Variant(), 0, QStringLiteral("AB")));
    // A is 0x41, which equals the low byte of the stored 0x81 0x41, so it counts as present. The
    // space is there already and only B is added.
    ASSERT_EQ(t.glyphs.count, 3);
    EXPECT_EQ(t.glyphs.record(2)[0], 'B');

    // A wide character that does not fit the last byte is not in the field: no glyph
    // reaches past the field's 96 columns.
    control.UsbEnrollDataStart();
    const int32_t before = t.glyphs.count;
    // Fifteen one-byte characters leave a single byte of the 16-byte field, and the wide character
    // needs two, so a space fills it.
    ASSERT_TRUE(control.SetUsbEnrollData(3, 10, 0, Variant(), 0, QString(15, u'C') + QStringLiteral("中")));
    EXPECT_EQ(t.glyphs.count - before, 2); // C and the padding space: the wide one no longer fits
    const uint8_t *c = t.glyphs.record(std::size_t(before));
    const vordek::AsciiGlyph &cg = vordek::AsciiGlyphTable['C' - 0x20];
    EXPECT_EQ(c[0], 'C');
    EXPECT_TRUE(std::equal(cg.begin(), cg.end(), c + 2));
}

TEST_F(UsbStore, AFileThatIsNotWholeIsRefusedAndTheStoreStaysAsItWas)
{
    storeAli(fullTemplate(3, 7, 0, 1));
    ASSERT_TRUE(control.EnrollDataSaveTOFile(path("good.dat")));
    const QByteArray good = readFile(path("good.dat"));
    // A store with something else in it, part walked.
    control.UsbEnrollDataStart();
    ASSERT_TRUE(control.SetUsbEnrollData(30, 11, 2, Variant(), 5, QStringLiteral("KALAN")));
    ASSERT_TRUE(control.SetUsbEnrollData(31, 11, 2, Variant(), 6, QString()));
    // Takes card 30, which leaves the walk between two records. A refused file must keep that
    // position as well as the tables.
    ASSERT_TRUE(next().ok);

    // Replaces one of the five counts behind the 15-byte tag and leaves the records alone; index
    // 4, the glyph count, lies at offset 31.
    const auto withCount = [&good](int which, uint32_t value) {
        QByteArray b = good;
        b.replace(15 + 4 * which, 4, le32(value));
        return b;
    };
    struct Case {
        const char *what;
        QByteArray bytes;
    };
    // The cases cover the tag, each count's limit, and a total length that has to match the counts
    // exactly. One glyph more asks for 32 bytes the file lacks, and one fewer leaves 32 unread.
    // The largest count would be -1 as a signed number, so it must not slip under a limit that
    // way.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"tag only", good.left(15)},
        {"neither tag", QByteArray("DrevoEnrollDatb") + good.mid(15)},
        {"lower-case tag", QByteArray("drevoenrolldata") + good.mid(15)},
        {"templates above 3,000", withCount(0, 3001)},
        {"passwords above 30,000", withCount(1, 30001)},
        {"cards above 30,000", withCount(2, 30001)},
        {"names above 30,000", withCount(3, 30001)},
        {"glyphs above 3,150", withCount(4, 3151)},
        {"a count far beyond", withCount(0, 0xFFFFFFFFu)},
        {"ends before its counts say", good.left(good.size() - 1)},
        {"a count one higher", withCount(4, 5)},
        {"a count one lower: bytes left over", withCount(4, 3)},
        {"a byte after the records", good + QByteArray(1, '\0')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path("bad.dat"), c.bytes);
        // Taken anew for each case, so a change is blamed on the file that caused it.
        const QByteArray before = storeDigest();
        vordek::setLastError(3);
        EXPECT_FALSE(control.EnrollDataReadFromFile(path("bad.dat")));
        int32_t error = 0;
        control.GetLastError(error);
        EXPECT_EQ(error, 3);
        EXPECT_EQ(storeDigest(), before);
    }
    EXPECT_FALSE(control.EnrollDataReadFromFile(path("missing.dat")));
    EXPECT_FALSE(control.EnrollDataReadFromFile(dir.path())) << "a directory";

    // The walk goes on where it was.
    const Delivered d = next();
    EXPECT_TRUE(d.ok);
    // Card 30 went before the refused files, so 31 is next: the cursor and the phase both
    // survived.
    EXPECT_EQ(d.enroll, 31);

    // A good file after all that: read whole, and saved again byte for byte.
    control.UsbEnrollDataStart();
    ASSERT_TRUE(control.EnrollDataReadFromFile(path("good.dat")));
    ASSERT_TRUE(control.EnrollDataSaveTOFile(path("copy.dat")));
    // The tag, counts and records all pass through the store unchanged, so a second save gives the
    // same file.
    EXPECT_EQ(readFile(path("copy.dat")), good);
}

TEST_F(UsbStore, AFailedSaveLeavesTheOldFileWholeAndNoTemporaryBehind)
{
    storeAli(fullTemplate(3, 7, 0, 1));
    writeFile(path("backup.dat"), "old contents");

    // The file system refuses the second kilobyte: the write fails halfway.
    struct sigaction ignore {
    }, saved{};
    // Going past the file size limit raises SIGXFSZ, which ends the process by default. Once it is
    // ignored, the write returns an error instead.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &saved), 0);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Just the soft limit is lowered. The hard limit stays as it was, so the old value can be set
    // again without privileges.
    rlimit small = old;
    // The template alone is 1,420 bytes, so the save cannot fit in 1,024 and fails partway
    // through.
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and tested after the limit and the signal handler are restored; a check
    // that left the test here would impose both on later tests.
    const bool saved1 = control.EnrollDataSaveTOFile(path("backup.dat"));
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::sigaction(SIGXFSZ, &saved, nullptr);
    EXPECT_FALSE(saved1);
    // The old contents survive because the new file is written under another name and takes this
    // one over when it is complete.
    EXPECT_EQ(readFile(path("backup.dat")), "old contents");

    // The name is a directory: the rename fails.
    ASSERT_TRUE(QDir(dir.path()).mkdir("adir"));
    // Here the data can be written in full and the last step fails, so the temporary has to be
    // removed on that path too.
    EXPECT_FALSE(control.EnrollDataSaveTOFile(path("adir")));
    EXPECT_FALSE(control.EnrollDataSaveTOFile(path("no/such/dir.dat")));
    EXPECT_FALSE(control.EnrollDataSaveTOFile(QString()));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"backup.dat"});

    // And a save that works replaces the old file whole.
    vordek::setLastError(3);
    ASSERT_TRUE(control.EnrollDataSaveTOFile(path("backup.dat")));
    int32_t error = 0;
    control.GetLastError(error);
    EXPECT_EQ(error, 3) << "saving leaves the last error alone";
    EXPECT_TRUE(readFile(path("backup.dat")).startsWith("DrevoEnrollData"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"backup.dat"});
}

TEST_F(UsbStore, ASaveTakesAnyLegalNameKeepsALinkAndKeepsAFilesMode)
{
    storeAli(fullTemplate(3, 7, 0, 1));
    // Hidden and system entries are listed as well, so a temporary whose name starts with a dot
    // would show up.
    const auto files = [this] { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System); };
    const auto modeOf = [](const QString &p) {
        struct stat st {};
        // lstat describes the link itself and not its target, which the checks for surviving links
        // need.
        EXPECT_EQ(::lstat(QFile::encodeName(p).constData(), &st), 0) << p.toStdString();
        return st;
    };

    // Every name length up to the file-name limit, the temporary name included.
    for (int length : {1, 248, 249, 250, 254, 255}) {
        SCOPED_TRACE(length);
        // The usual limit for a file name is 255 bytes. A temporary name made by adding to the
        // target's would go past it for the longest of these, although the target itself is legal.
        const QString name = dir.filePath(QString(length, u'k'));
        ASSERT_TRUE(control.EnrollDataSaveTOFile(name));
        EXPECT_TRUE(readFile(name).startsWith("DrevoEnrollData"));
        // The mask keeps the set-id and sticky bits in the comparison, so none of them may be set
        // either.
        EXPECT_EQ(modeOf(name).st_mode & 07777, 0600u) << "a new file is the operator's alone";
        EXPECT_EQ(files(), QStringList{QString(length, u'k')});
        // Removed so that the listing in the next round again holds exactly one file.
        QFile::remove(name);
    }
    EXPECT_FALSE(control.EnrollDataSaveTOFile(dir.filePath(QString(256, u'k')))) << "past the limit";

    // A link stays a link; its target gets the file. A dangling one creates its target,
    // through a relative link and a chain of two.
    writeFile(path("real.dat"), "old");
    ASSERT_EQ(::symlink("real.dat", QFile::encodeName(path("link.dat")).constData()), 0);
    // chain.dat leads to link.dat and that to real.dat, the first through an absolute path and the
    // second through a relative one.
    ASSERT_EQ(
        ::symlink(QFile::encodeName(path("link.dat")).constData(), QFile::encodeName(path("chain.dat")).constData()),
        0);
    ASSERT_EQ(::symlink("later.dat", QFile::encodeName(path("dangling.dat")).constData()), 0);
    for (const char *name : {"link.dat", "chain.dat", "dangling.dat"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(control.EnrollDataSaveTOFile(path(name)));
        // Renaming the new file over the link would leave a regular file here, so the save has to
        // find the target first.
        EXPECT_TRUE(S_ISLNK(modeOf(path(name)).st_mode));
    }
    EXPECT_TRUE(readFile(path("real.dat")).startsWith("DrevoEnrollData"));
    // The relative target is taken from the link's directory and not from the process's working
    // directory, so later.dat appears beside the link.
    EXPECT_TRUE(readFile(path("later.dat")).startsWith("DrevoEnrollData"));
    EXPECT_TRUE(S_ISREG(modeOf(path("later.dat")).st_mode));
    // A loop of links names no file.
    ASSERT_EQ(::symlink("loop-b", QFile::encodeName(path("loop-a")).constData()), 0);
    ASSERT_EQ(::symlink("loop-a", QFile::encodeName(path("loop-b")).constData()), 0);
    EXPECT_FALSE(control.EnrollDataSaveTOFile(path("loop-a")));

    // An existing file keeps the mode its owner gave it, through a link too.
    ASSERT_EQ(::chmod(QFile::encodeName(path("real.dat")).constData(), 0640), 0);
    ASSERT_TRUE(control.EnrollDataSaveTOFile(path("link.dat")));
    EXPECT_EQ(modeOf(path("real.dat")).st_mode & 07777, 0640u);
    writeFile(path("shared.dat"), "old");
    // Set with chmod because the umask does not apply to it. Under a common umask of 022, a file
    // newly created with 0664 would end up as 0644.
    ASSERT_EQ(::chmod(QFile::encodeName(path("shared.dat")).constData(), 0664), 0);
    ASSERT_TRUE(control.EnrollDataSaveTOFile(path("shared.dat")));
    EXPECT_EQ(modeOf(path("shared.dat")).st_mode & 07777, 0664u);
    EXPECT_TRUE(readFile(path("shared.dat")).startsWith("DrevoEnrollData"));

    // No temporary left behind by any of it.
    for (const QString &f : files())
        EXPECT_FALSE(f.contains(u'.') && !f.endsWith(QStringLiteral(".dat"))) << f.toStdString();
}

TEST_F(UsbStore, AReadOpensOnlyARegularFileAndNeverWaitsForAWriter)
{
    const QByteArray fifo = QFile::encodeName(path("fifo.dat"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const QByteArray before = storeDigest();
    // Without a writer, a blocking open of the FIFO would never return.
    EXPECT_FALSE(control.EnrollDataReadFromFile(path("fifo.dat")));
    // A character device opens without waiting and reads as empty; it is refused for not being a
    // regular file.
    EXPECT_FALSE(control.EnrollDataReadFromFile(QStringLiteral("/dev/null")));
    EXPECT_EQ(storeDigest(), before);
    // A link to a good file is read as the file.
    storeAli(fullTemplate(3, 7, 0, 1));
    ASSERT_TRUE(control.EnrollDataSaveTOFile(path("good.dat")));
    ASSERT_EQ(::symlink("good.dat", QFile::encodeName(path("to-good.dat")).constData()), 0);
    // Emptied first, so that the delivery below shows the records came through the link.
    control.UsbEnrollDataStart();
    EXPECT_TRUE(control.EnrollDataReadFromFile(path("to-good.dat")));
    EXPECT_TRUE(next().ok);
}

TEST_F(UsbStore, AnArrayElementWithoutRoomTakesNoTemplate)
{
    ASSERT_TRUE(control.SetUsbEnrollData(4, 1, 0, callerArray(fullTemplate(2, 4, 1, 0)), 0, QString()));
    // 300 words are too few for the 355 of a template.
    IntArray small{0, std::vector<int32_t>(300, 0)};
    int32_t enroll = -1, backup = -1, privilege = -1, password = -1;
    QString name;
    // The element refers to a place in the caller's array, from which the template would be
    // written onward.
    Variant element = Variant::element(small, 0);
    EXPECT_FALSE(control.GetUsbEnrollData(enroll, backup, privilege, element, password, name));
    int32_t error = 0;
    control.GetLastError(error);
    EXPECT_EQ(error, 4);
    // The room is checked before the first word is written, so there is no partly filled array.
    EXPECT_EQ(small.data, std::vector<int32_t>(300, 0));
    IntArray room{0, std::vector<int32_t>(400, 0)};
    // From index 45 the array has 400 - 45 = 355 words left, exactly one template, so this is the
    // smallest room that still works.
    Variant roomy = Variant::element(room, 45);
    ASSERT_TRUE(control.GetUsbEnrollData(enroll, backup, privilege, roomy, password, name)) << "still the first";
    EXPECT_EQ(enroll, 4);
    // The first word lands at the element's own index and not at the start of the array.
    EXPECT_EQ(room.data[45], callerWords(fullTemplate(2, 4, 1, 0))[0]);
}

TEST_F(UsbStore, TheDispatchTableCallsTheFiveMembers)
{
    // Goes through the numbered members as an automation caller would: 50 starts, 51 stores, 52
    // delivers, 53 saves and 54 reads.
    auto table = vordek::makeDispatchTable(control);
    const auto call = [&table](int32_t id, std::vector<Variant> &args) {
        return table.invoke(id, MemberKind::Method, args);
    };
    std::vector<Variant> none;
    call(50, none);
    // The order is enroll number, backup, privilege, data, password and name. The data stays empty
    // because backup 10 is a password.
    std::vector<Variant> set = {Variant(int32_t(7)), Variant(int32_t(10)), Variant(int32_t(2)),
                                Variant(),           Variant(int32_t(55)), Variant("ŞİŞ")};
    EXPECT_EQ(call(51, set), Variant(true));
    const std::string file = path("d.dat").toStdString();
    std::vector<Variant> save = {Variant(file)};
    EXPECT_EQ(call(53, save), Variant(true));
    // Without this, the delivery below could come from the record stored by 51 and not from the
    // file.
    call(50, none);
    std::vector<Variant> read = {Variant(file)};
    EXPECT_EQ(call(54, read), Variant(true));

    Variant enroll, backup, privilege, data, password, name;
    // The outputs are passed as references, so the delivered values appear in the variables above.
    std::vector<Variant> get = {Variant::ref(enroll), Variant::ref(backup),   Variant::ref(privilege),
                                Variant::ref(data),   Variant::ref(password), Variant::ref(name)};
    EXPECT_EQ(call(52, get), Variant(true));
    EXPECT_EQ(enroll, Variant(int32_t(7)));
    EXPECT_EQ(backup, Variant(int32_t(10)));
    EXPECT_EQ(privilege, Variant(int32_t(2)));
    EXPECT_EQ(password, Variant(int32_t(55)));
    EXPECT_TRUE(data.isEmpty());
    // The field is 16 bytes in the code page, where each of the three letters takes one, so 13
    // spaces follow even though the letters take six bytes in UTF-8.
    EXPECT_EQ(name, Variant(std::string("ŞİŞ") + std::string(13, ' ')));
    EXPECT_EQ(call(52, get), Variant(false));
    EXPECT_EQ(enroll, Variant(int32_t(7))) << "nothing written when nothing is left";
}
