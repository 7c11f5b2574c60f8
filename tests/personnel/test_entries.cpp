// Entry texts, the template text and its parser, the numbers kept as ten digits, and the
// check-box lists.
#include "talvor/personnel.h"
#include "talvor/personnellist.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <limits>

using namespace talvor;

namespace {

// Makes an active entry of terminal 1 without a name or secret, which the tests then add as
// needed. A backup number or privilege of -1 stands for an enrollment that was not read.
PersonnelEntry terminalEntry(int32_t enroll, int16_t backup, int16_t privilege)
{
    PersonnelEntry e;
    e.krtNo = cardNumberText(enroll);
    e.durum = statusActive();
    e.layout = EntryLayout::Terminal;
    e.terminalId = 1;
    e.enrollNumber = enroll;
    e.backupNumber = backup;
    e.privilege = privilege;
    return e;
}

// Positions are 1-based in the layout tables: card 3-7, status 17-21, name from 33 (PC);
// backup 33-34, privilege 40-41, name or fill-in from 47 (terminal).
TEST(EntryText, LayoutsPutEveryFieldInItsColumns)
{
    struct Case {
        const char *what;
        PersonnelEntry entry;
        QString backup, privilege, tail; // tail: from 47 (terminal) or 33 (PC)
    };
    PersonnelEntry named = terminalEntry(12, 1, 0);
    named.ad = QStringLiteral("Çağrı Öztürk");
    // Set along with the name, as an entry keeps apart whether a name was read and what it is.
    named.nameRead = true;
    PersonnelEntry card = terminalEntry(7, cardBackup, 0);
    card.hasSecret = true;
    // The largest unsigned 32-bit value fills all ten digits, and would show as -1 if it were
    // treated as signed.
    card.secret = 4294967295u;
    PersonnelEntry password = terminalEntry(7, passwordBackup, 3);
    password.hasSecret = true;
    // The text must show ten asterisks whatever the password is, so its four digits do not even
    // give away its length.
    password.secret = 1234;
    const Case cases[] = {
        {"pc", pcEntry("00012", "Aktif", "Ali"), {}, {}, "Ali"},
        {"terminal, named", named, "01", "00", "Çağrı Öztürk"},
        {"terminal, finger before its name", terminalEntry(12, 0, 0), "00", "00", ""},
        {"card shows its ten digits", card, "11", "00", "4294967295"},
        {"password is never shown", password, "10", "03", "**********"},
    };
    // The offsets here count from 0, one less than the columns named above: mid(2, 5) is columns
    // 3-7. They hold because each case has a five-digit card number and a five-letter status.
    for (const Case &c : cases) {
        const QString text = entryText(c.entry);
        EXPECT_EQ(text.left(2), "  ") << c.what;
        EXPECT_EQ(text.mid(2, 5), c.entry.krtNo) << c.what;
        EXPECT_EQ(text.mid(7, 9), QString(9, u' ')) << c.what;
        EXPECT_EQ(text.mid(16, 5), c.entry.durum) << c.what;
        EXPECT_EQ(text.mid(21, 11), QString(11, u' ')) << c.what;
        // The PC layout has no backup number or privilege, so its name follows the second gap
        // directly and the checks below do not apply.
        if (c.entry.layout == EntryLayout::Pc) {
            EXPECT_EQ(text.mid(32), c.tail) << c.what;
            continue;
        }
        EXPECT_EQ(text.mid(32, 2), c.backup) << c.what;
        EXPECT_EQ(text.mid(34, 5), QString(5, u' ')) << c.what;
        EXPECT_EQ(text.mid(39, 2), c.privilege) << c.what;
        EXPECT_EQ(text.mid(41, 5), QString(5, u' ')) << c.what;
        EXPECT_EQ(text.mid(46), c.tail) << c.what;
    }
}

// Nothing pads or cuts a field: what follows a longer or shorter one shifts.
TEST(EntryText, FieldsOfOtherWidthsShiftWhatFollows)
{
    // With an empty status the gaps of 9 and 11 blanks meet, which makes 20.
    EXPECT_EQ(entryText(pcEntry("00012", "", "Ali")), QStringLiteral("  00012") + QString(20, u' ') + "Ali");
    PersonnelEntry unread = terminalEntry(123456, -1, -1);
    unread.durum = statusPassive();
    // The six-digit card moves everything after it by one. Backup number and privilege of -1 print
    // as nothing, so the gaps of 11, 5 and 5 blanks join to 21.
    EXPECT_EQ(entryText(unread), QStringLiteral("  123456") + QString(9, u' ') + "Pasif" + QString(21, u' '));
}

// The layout field alone picks the form of the text. Backup number and privilege vanish from view
// but stay in the entry, so it can still be stored as the same enrollment.
TEST(EntryText, EditedTerminalEntryTakesThePcLayoutAndKeepsItsEnrollment)
{
    PersonnelEntry e = terminalEntry(12, 1, 2);
    e.ad = QStringLiteral("Ayşe");
    e.nameRead = true;
    e.layout = EntryLayout::Pc;
    EXPECT_EQ(entryText(e), QStringLiteral("  00012         Aktif           Ayşe"));
    EXPECT_EQ(e.backupNumber, 1);
    EXPECT_EQ(e.privilege, 2);
}

TEST(Numbers, CardsAndPasswordsAreUnsignedPatternsInTenDigits)
{
    // Five digits are a minimum width: shorter numbers get leading zeros and longer ones are not
    // cut.
    EXPECT_EQ(cardNumberText(7), "00007");
    EXPECT_EQ(cardNumberText(99999999), "99999999");
    EXPECT_EQ(secretText(42), "0000000042");
    EXPECT_EQ(secretText(4294967295u), "4294967295");
    // The pattern a terminal hands over as a negative 32-bit value comes back unchanged.
    const int32_t fromTerminal = -2;
    // As an unsigned pattern -2 is 4294967296 - 2 = 4294967294, and the cast back on the next line
    // gives -2 again.
    EXPECT_EQ(secretText(static_cast<uint32_t>(fromTerminal)), "4294967294");
    EXPECT_EQ(static_cast<int32_t>(*secretPattern(QStringLiteral("4294967294"))), fromTerminal);
    EXPECT_EQ(secretPattern(QStringLiteral("0000000042")), 42u);
    EXPECT_EQ(secretPattern(QStringLiteral("42")), 42u);
    // The refused texts include the first value past 32 bits, and eleven digits even though their
    // value is only 42. Signs, blanks and letters are refused too, with nothing trimmed.
    for (const char *bad : {"", "4294967296", "00000000042", "-1", " 42", "4x", "enc1:abc"})
        EXPECT_FALSE(secretPattern(QString::fromLatin1(bad))) << bad;
    // Unlike secretPattern(), wholeNumber() accepts blanks around the digits. It refuses signs,
    // fractions and numbers too large to hold.
    EXPECT_EQ(wholeNumber(QStringLiteral(" 07 ")), 7);
    for (const char *bad : {"", "-1", "1.0", "x", "99999999999999999999"})
        EXPECT_FALSE(wholeNumber(QString::fromLatin1(bad))) << bad;
}

TEST(TemplateText, RoundTripsEveryValue)
{
    TemplateValues values{};
    // The multiplier spreads the values over the whole 32-bit range, so negative and long numbers
    // both occur.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = int32_t(i * 2654435761u);
    // The two limits sit in the first and last positions, where the text can be checked by its
    // start and end.
    values[0] = std::numeric_limits<int32_t>::min();
    values[354] = std::numeric_limits<int32_t>::max();
    const QString text = templateText(values);
    EXPECT_TRUE(text.startsWith(QStringLiteral("-2147483648 ")));
    EXPECT_TRUE(text.endsWith(QStringLiteral(" 2147483647")));
    EXPECT_FALSE(text.contains(QStringLiteral("  ")));
    // 355 values have 354 single blanks between them, and none before or after.
    EXPECT_EQ(text.count(u' '), 354);
    EXPECT_EQ(templateFromText(text), values);

    // The parser's own rule: the 355th value lands in position 354, 355 is never written.
    std::array<int32_t, enrollBufferSize> buffer;
    // 77 marks positions the parser did not write. The buffer is longer than a template, so a
    // write one position too far would show in position 355.
    buffer.fill(77);
    const TemplateParse parse = parseTemplateText(text, buffer);
    EXPECT_EQ(parse.values, 355u);
    EXPECT_TRUE(parse.clean);
    EXPECT_EQ(buffer[354], std::numeric_limits<int32_t>::max());
    EXPECT_EQ(buffer[355], 77);
}

// Text that is no number takes no position: the next good number moves up into its place, and only
// the clean flag tells that something was skipped.
TEST(TemplateText, ParserFillsWhatTheTextReachesAndMarksWhatIsNoNumber)
{
    struct Case {
        const char *text;
        std::vector<int32_t> start; // positions 0.. after the parse
        std::size_t values;
        bool clean;
    };
    // Commas, semicolons and line ends separate like blanks and keep the text clean. A minus sign
    // inside a word spoils the whole word, so "1-2 3" yields only 3. Values one past either 32-bit
    // limit are skipped, and so is a 20-digit word even when its value is 1.
    const Case cases[] = {
        {"5 -3 12", {5, -3, 12, 9}, 3, true},
        {"5,-3;;12\n", {5, -3, 12, 9}, 3, true},
        {"", {9, 9}, 0, true},
        {"1 - 2", {1, 2, 9}, 2, false},
        {"1-2 3", {3, 9}, 1, false},
        {"-- 4", {4, 9}, 1, false},
        {"2147483648 -2147483649 6", {6, 9}, 1, false},
        {"00000000000000000001 7", {7, 9}, 1, false},
        {"99999999999999999999 7", {7, 9}, 1, false},
    };
    for (const Case &c : cases) {
        std::array<int32_t, enrollBufferSize> buffer;
        // The 9 shows through wherever the text did not reach, which is why most expected lists
        // end with it.
        buffer.fill(9);
        const TemplateParse parse = parseTemplateText(QString::fromLatin1(c.text), buffer);
        EXPECT_EQ(parse.values, c.values) << c.text;
        EXPECT_EQ(parse.clean, c.clean) << c.text;
        for (std::size_t i = 0; i < c.start.size(); ++i)
            EXPECT_EQ(buffer[i], c.start[i]) << c.text << " at " << i;
    }
}

TEST(TemplateText, OnlyExactlyThreeHundredFiftyFiveNumbersAreATemplate)
{
    QStringList values;
    // One number more than a template holds, so that the same list gives the exact length, one too
    // few and one too many.
    for (int i = 0; i < 356; ++i)
        values << QString::number(i);
    EXPECT_TRUE(templateFromText(values.mid(0, 355).join(u' ')));
    EXPECT_FALSE(templateFromText(values.mid(0, 354).join(u' ')));
    EXPECT_FALSE(templateFromText(values.join(u' ')));
    // The added tail holds no number, so the count stays at 354.
    EXPECT_FALSE(templateFromText(values.mid(0, 354).join(u' ') + QStringLiteral(" x-")));
    EXPECT_FALSE(templateFromText(QString()));
}

// A list text is the name with a status joined by an underscore. Without an underscore the whole
// text is the name, and a name that contains one comes back only up to it.
TEST(TerminalName, IsTheTextBeforeTheFirstUnderscore)
{
    EXPECT_EQ(terminalNameOf(QStringLiteral("Kapı_Bağlantı Kuruldu ")), "Kapı");
    EXPECT_EQ(terminalNameOf(QStringLiteral("Kapı")), "Kapı");
    EXPECT_EQ(terminalNameOf(QStringLiteral("Ön_Kapı")), "Ön");
}

class Lists : public ::testing::Test {
protected:
    // Row i gets card number i, so after rows are removed the card numbers tell which ones are
    // left. The entries start unticked.
    void fill(int n)
    {
        std::vector<PersonnelEntry> entries;
        for (int i = 0; i < n; ++i)
            entries.push_back(pcEntry(cardNumberText(i), statusActive(), QString()));
        list.append(std::move(entries));
    }
    std::vector<bool> checks() const
    {
        std::vector<bool> out;
        for (int i = 0; i < list.size(); ++i)
            out.push_back(list.isChecked(i));
        return out;
    }
    PersonnelList list;
};

// A box can be ticked through the model's check role, as a view does it, or by setChecked(), and
// both lead to the same state.
TEST_F(Lists, SelectionButtonsSetEveryBoxWithOneSignal)
{
    fill(5);
    list.setData(list.index(1), Qt::Checked, Qt::CheckStateRole);
    list.setChecked(3, true);
    EXPECT_EQ(list.checkedRows(), QList<int>({1, 3}));
    EXPECT_EQ(list.index(1).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    // The spy is made after the two single ticks, so it counts only the three calls that act on
    // the whole list.
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    list.invertChecked();
    EXPECT_EQ(checks(), std::vector<bool>({true, false, true, false, true}));
    list.setAllChecked(true);
    EXPECT_EQ(list.checkedRows().size(), 5);
    list.setAllChecked(false);
    EXPECT_TRUE(list.checkedRows().isEmpty());
    // One signal for each of the three calls, not one for each of the five rows.
    EXPECT_EQ(changed.count(), 3);
    EXPECT_TRUE(list.flags(list.index(0)) & Qt::ItemIsUserCheckable);
}

TEST_F(Lists, RemovingRowsKeepsTheOthersInOrder)
{
    fill(8);
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    // The rows form three runs, 0, 2-4 and 7, and each run is removed with one signal. The numbers
    // all refer to the list as it was before the call, so 1, 5 and 6 remain.
    list.remove({0, 2, 3, 4, 7});
    EXPECT_EQ(removed.count(), 3);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list.at(0).krtNo, "00001");
    EXPECT_EQ(list.at(1).krtNo, "00005");
    EXPECT_EQ(list.at(2).krtNo, "00006");
    EXPECT_EQ(list.index(0).data().toString(), QStringLiteral("  00001         Aktif           "));
}

TEST(TerminalListTest, StatusesAreCutBeforeTheNextStep)
{
    TerminalList list;
    list.setNames({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    list.appendStatus(1, QStringLiteral("_Bağlantı Kuruldu "));
    EXPECT_EQ(list.text(1), "B_Bağlantı Kuruldu ");
    EXPECT_EQ(list.name(1), "B");
    // Statuses are added to the end of the text. Without this cut the next one would follow the
    // old one, as in "B_Bağlantı Kuruldu _Veriler Gösterildi".
    list.reduceToName(1);
    list.appendStatus(1, QStringLiteral("_Veriler Gösterildi"));
    EXPECT_EQ(list.text(1), "B_Veriler Gösterildi");
    EXPECT_EQ(list.text(0), "A");
}

// The two templates are read back in the opposite order of writing, so a read must go by its slot
// and not by where the last access ended.
TEST(Spool, KeepsEveryTemplateInItsOwnSlot)
{
    TemplateSpool spool;
    TemplateValues a{}, b{};
    a.fill(-1);
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = int32_t(i);
    const auto sa = spool.append(a);
    const auto sb = spool.append(b);
    // Both slots are dereferenced below, so the test has to stop here if either append failed.
    ASSERT_TRUE(sa && sb) << spool.lastError().toStdString();
    EXPECT_EQ(spool.read(*sb), b);
    EXPECT_EQ(spool.read(*sa), a);
    // Two templates were added, so slot 2 is the first past the end. It and a negative slot give
    // an empty result.
    EXPECT_FALSE(spool.read(2));
    EXPECT_FALSE(spool.read(-1));
}

} // namespace
