#pragma once
// Personnel entries as the personnel window lists them, their two fixed-column texts, and
// the template text that keeps a fingerprint template in PERSONEL.PIZI.
//
// An entry keeps its own fields (card number, status, name and, when it came from a
// terminal, that terminal, its enroll and backup numbers, privilege and enrollment). The
// texts are built from those fields for display only; nothing reads a field back out of a
// text, so a card number above 99999 or a name after the backup columns stays what it is.
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace talvor {

// The caller form of one enrollment: 355 signed 32-bit values.
inline constexpr std::size_t templateValueCount = 355;
using TemplateValues = std::array<int32_t, templateValueCount>;
// The buffer the send hands to SetEnrollData: one value more than a template.
inline constexpr std::size_t enrollBufferSize = 356;

inline constexpr int32_t passwordBackup = 10;
inline constexpr int32_t cardBackup = 11;
inline bool isFingerprintBackup(int32_t backup) { return backup >= 0 && backup <= 9; }

inline QString statusActive() { return QStringLiteral("Aktif"); }
inline QString statusPassive() { return QStringLiteral("Pasif"); }

// "0000#": at least five digits, zero-padded ("00007", "123456").
QString cardNumberText(int64_t number);
// "0#": at least two digits.
QString twoDigitText(int64_t number);
// A password or card number as the ten digits of its unsigned 32-bit pattern.
QString secretText(uint32_t pattern);
// Ten (or fewer) digits of an unsigned 32-bit value; nullopt for anything else.
std::optional<uint32_t> secretPattern(const QString &text);
// A whole number written with decimal digits only (blanks around it allowed) within
// 0..max; nullopt otherwise. FNUMBER, PRVL and KRTNO are read with this.
std::optional<int64_t> wholeNumber(const QString &text, int64_t max = INT32_MAX);

// The 355 values in index order, one blank between them, no blank at either end.
QString templateText(std::span<const int32_t, templateValueCount> values);

// The parser of the stored text: digits and '-' build a token, any other character ends
// it; a token that is a 32-bit number goes to the next position of `buffer` (positions
// after the last one are ignored), anything else (a lone "-", "1-2", too large) is left
// out and marks the parse unclean. Positions the text does not reach keep their contents.
struct TemplateParse {
    std::size_t values = 0; // tokens that were numbers, also those past the buffer
    bool clean = true;      // every token was a number
};
TemplateParse parseTemplateText(QStringView text, std::span<int32_t> buffer);
// The template of a stored text, only when it holds exactly 355 numbers and nothing else.
std::optional<TemplateValues> templateFromText(QStringView text);

enum class EntryLayout : uint8_t {
    Pc,       // card, status, name
    Terminal, // card, status, backup number, privilege, then the name or its fill-in
};

struct PersonnelEntry {
    QString krtNo; // the card number as the entry shows it and PERSONEL stores it
    QString durum;
    QString ad;
    EntryLayout layout = EntryLayout::Pc;
    bool checked = false;
    // The terminal the enrollment is on (its CIHAZ ID; 0: a PC entry) and the enrollment
    // there: the enroll number it has on that terminal, whatever the card number has been
    // edited to since.
    int64_t terminalId = 0;
    int32_t enrollNumber = 0;
    int16_t backupNumber = -1; // -1: the enrollment data could not be read
    int16_t privilege = -1;
    bool nameRead = false;  // the terminal gave the name (else the fill-in is shown)
    bool hasSecret = false; // backup 10 or 11: the password or card number
    uint32_t secret = 0;
    int32_t templateSlot = -1; // backup 0..9: where the template waits in the spool

    bool fromTerminal() const { return terminalId != 0; }
    bool hasEnrollment() const { return backupNumber >= 0; }
};

// The entry's line in its layout:
//   PC:       2 blanks, card, 9 blanks, status, 11 blanks, name
//   terminal: as PC up to the status, 11 blanks, backup "0#", 5 blanks, privilege "0#",
//             5 blanks, then the name; before a name is read, for a card its ten digits,
//             for a password ten asterisks, else nothing.
QString entryText(const PersonnelEntry &entry);

// A PC-layout entry for a PERSONEL row.
PersonnelEntry pcEntry(const QString &krtNo, const QString &durum, const QString &ad);

// A name as GetUserName gives it: the terminal pads its name field with blanks, which are
// no part of the name.
QString withoutNamePadding(QString name);

// List1: the terminal name is the text before the first "_".
QString terminalNameOf(const QString &entryText);

} // namespace talvor
