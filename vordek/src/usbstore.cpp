// The USB enrollment store: enrollments gathered in memory and handed out again, with
// each name's field and the glyphs of its characters. No terminal is involved.
#include "vordek/usbstore.h"

#include "vordek/callerform.h"
#include "vordek/codepage.h"
#include "vordek/enrollment.h"
#include "vordek/names.h"
#include "vordek/state.h"
#include "vordek/vordek.h"

#include <array>
#include <cstring>

using automation::IntArray;
using automation::Variant;

namespace vordek {

namespace {

constexpr int kBandWidth = 6 * kUserNameLength; // 96 columns per band

bool inRange(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

UsbStore &store() { return sharedState().usb; }

// The name record of this enroll number, or null.
const uint8_t *nameRecordOf(const UsbTables &t, int32_t enrollNumber)
{
    for (int32_t i = 0; i < t.names.count; ++i) {
        const uint8_t *r = t.names.record(std::size_t(i));
        if (getU32(r) == uint32_t(enrollNumber))
            return r;
    }
    return nullptr;
}

// Column `c` of a band of the 192-byte scratch bitmap; none past the field's 96 columns
// (a two-byte character in the last byte would reach beyond them).
uint8_t column(const uint8_t *bitmap, int band, int c)
{
    return c < kBandWidth ? bitmap[band * kBandWidth + c] : uint8_t(0);
}

bool glyphPresent(const UsbTables &t, uint16_t code, bool oneByte)
{
    for (int32_t i = 0; i < t.glyphs.count; ++i) {
        const uint8_t *g = t.glyphs.record(std::size_t(i));
        if (oneByte ? g[0] == uint8_t(code) : getU16(g) == code)
            return true;
    }
    return false;
}

void addGlyph(UsbTables &t, uint16_t code, const uint8_t *bitmap, int c, int columns)
{
    if (t.glyphs.full())
        return;
    uint8_t *g = t.glyphs.record(std::size_t(t.glyphs.count++));
    std::memset(g, 0, kUsbGlyphRecord);
    putU16(g, code);
    for (int i = 0; i < columns; ++i) {
        g[2 + i] = column(bitmap, 0, c + i);
        g[2 + columns + i] = column(bitmap, 1, c + i);
    }
}

// Every character of the 16-byte field not yet in the table, the padding spaces included.
// `field` holds the 16 bytes and the zero byte after them. In a single-byte code page
// every byte is a character of its own; only a double-byte one starts two-byte
// characters at 0x80.
void collectGlyphs(UsbTables &t, const uint8_t *field, const uint8_t *bitmap)
{
    const bool singleByte = codePageIsSingleByte();
    for (int pos = 0; pos < kUserNameLength;) {
        const int c = 6 * pos;
        const uint8_t b = field[pos];
        if (b < 0x80 || singleByte) {
            if (!glyphPresent(t, b, true))
                addGlyph(t, b, bitmap, c, 6);
            pos += 1;
        } else {
            const auto code = uint16_t(b << 8 | field[pos + 1]);
            if (!glyphPresent(t, code, false))
                addGlyph(t, code, bitmap, c, 12);
            pos += 2;
        }
    }
}

void appendNumber(StoreTable<kUsbNumberRecord, kUsbPasswordCapacity> &table, int32_t enroll, int32_t privilege,
                  int32_t value)
{
    uint8_t *r = table.record(std::size_t(table.count++));
    putU32(r, uint32_t(enroll) << 4 | uint32_t(privilege));
    putU32(r + 4, uint32_t(value));
}

} // namespace

void VORDEK::UsbEnrollDataStart()
{
    UsbStore &s = store();
    UsbTables &t = s.tables();
    // Records past a count are never read, so clearing the used ones zeroes the tables.
    std::memset(t.templates.records.data(), 0, t.templates.usedBytes());
    std::memset(t.passwords.records.data(), 0, t.passwords.usedBytes());
    std::memset(t.cards.records.data(), 0, t.cards.usedBytes());
    std::memset(t.names.records.data(), 0, t.names.usedBytes());
    std::memset(t.glyphs.records.data(), 0, t.glyphs.usedBytes());
    t.templates.count = t.passwords.count = t.cards.count = t.names.count = t.glyphs.count = 0;
    s.templateCursor = s.passwordCursor = s.cardCursor = 0;
    s.phase = UsbPhase::Templates;
    s.shortFormat = false;
}

bool VORDEK::SetUsbEnrollData(int32_t dwEnrollNumber, int32_t dwBackupNumber, int32_t dwMachinePrivilege,
                              const Variant &dwEnrollData, int32_t dwPassWord, const QString &lpszUserName)
{
    const int32_t backup = dwBackupNumber >= 20 ? dwBackupNumber - 20 : dwBackupNumber;
    // These checks leave the last error as it was.
    if (!inRange(dwEnrollNumber, 1, kMaxEnrollNumber) || !inRange(backup, 0, kMaxBackupNumber)
        || !inRange(dwMachinePrivilege, 0, kMaxPrivilege))
        return false;
    setLastError(LastError::Refused);
    if (backup > kCardBackup) {
        setLastError(LastError::BadArgument);
        return false;
    }
    UsbStore &s = store();
    UsbTables &t = s.tables();
    const bool isTemplate = backup < kPasswordBackup;
    const IntArray *source = nullptr;
    if (isTemplate) {
        source = &dwEnrollData.toIntArray(); // no array: an automation error, last error 5
        if (source->data.size() < kEnrollDataWords) {
            setLastError(LastError::BadArgument); // nothing is read past the caller's array
            return false;
        }
    }
    const bool addName = !lpszUserName.isEmpty() && !nameRecordOf(t, dwEnrollNumber);
    // A full table takes nothing and overwrites nothing: the call fails as a whole.
    const bool tableFull = isTemplate                  ? t.templates.full()
                           : backup == kPasswordBackup ? t.passwords.full()
                                                       : t.cards.full();
    if (tableFull || (addName && t.names.full()))
        return false;

    if (isTemplate) {
        EnrollBytes bytes;
        readCallerForm(*source, bytes);
        scrambleEnrollData(bytes);
        if (isShortTemplate(bytes))
            s.shortFormat = true;
        std::memcpy(t.templates.record(std::size_t(t.templates.count++)), bytes.data(), kUsbTemplateRecord);
    } else {
        appendNumber(backup == kPasswordBackup ? t.passwords : t.cards, dwEnrollNumber, dwMachinePrivilege, dwPassWord);
    }

    if (addName) {
        uint8_t *r = t.names.record(std::size_t(t.names.count));
        std::memset(r, 0, kUsbNameRecord);
        putU32(r, uint32_t(dwEnrollNumber));
        std::array<uint8_t, kUserNameLength + 1> field{};
        std::array<uint8_t, 2 * kBandWidth> bitmap{};
        RenderNameBitmap(lpszUserName, kUserNameLength, field.data(), bitmap.data());
        std::memcpy(r + kUsbNameFieldOffset, field.data(), kUserNameLength + 1);
        collectGlyphs(t, field.data(), bitmap.data());
        ++t.names.count;
    }
    setLastError(LastError::None);
    return true;
}

bool VORDEK::GetUsbEnrollData(int32_t &dwEnrollNumber, int32_t &dwBackupNumber, int32_t &dwMachinePrivilege,
                              Variant &dwEnrollData, int32_t &dwPassWord, QString &lpszUserName)
{
    setLastError(LastError::Refused);
    UsbStore &s = store();
    const UsbTables &t = s.tables();
    int32_t enroll = 0;
    if (s.phase == UsbPhase::Templates) {
        if (s.templateCursor >= 0 && s.templateCursor < t.templates.count) {
            // Checked before the record is taken: nothing is written past the caller's array.
            if (!outputFits(dwEnrollData)) {
                setLastError(LastError::BadArgument);
                return false;
            }
            const uint8_t *r = t.templates.record(std::size_t(s.templateCursor++));
            EnrollBytes bytes;
            std::memcpy(bytes.data(), r, kUsbTemplateRecord);
            if (isShortTemplate(bytes)) {
                enroll = int32_t(getU32(r + kShortEnrollOffset));
                dwBackupNumber = r[kShortBackupOffset];
                dwMachinePrivilege = r[kShortPrivilegeOffset];
            } else {
                enroll = int32_t(getU32(r + kFullEnrollOffset));
                dwBackupNumber = r[kFullBackupOffset];
                dwMachinePrivilege = r[kFullPrivilegeOffset];
            }
            scrambleEnrollData(bytes);
            writeCallerForm(dwEnrollData, bytes);
            dwEnrollNumber = enroll;
        } else {
            s.phase = UsbPhase::Passwords;
        }
    }
    if (s.phase != UsbPhase::Templates) {
        const bool passwords = s.phase == UsbPhase::Passwords;
        if (passwords && !(s.passwordCursor >= 0 && s.passwordCursor < t.passwords.count))
            s.phase = UsbPhase::Cards;
        const bool cards = s.phase == UsbPhase::Cards;
        int32_t &cursor = cards ? s.cardCursor : s.passwordCursor;
        const auto &table = cards ? t.cards : t.passwords;
        if (cards && !(cursor >= 0 && cursor < table.count)) {
            setLastError(LastError::NoRecords);
            return false;
        }
        const uint8_t *r = table.record(std::size_t(cursor++));
        const uint32_t first = getU32(r);
        enroll = int32_t(first >> 4);
        dwEnrollNumber = enroll;
        dwBackupNumber = cards ? kCardBackup : kPasswordBackup;
        dwMachinePrivilege = int32_t(first & 0x0F);
        dwPassWord = int32_t(getU32(r + 4));
    }
    lpszUserName.clear();
    if (const uint8_t *r = nameRecordOf(t, enroll)) {
        const uint8_t *field = r + kUsbNameFieldOffset;
        const void *zero = std::memchr(field, 0, kUserNameLength);
        const auto n = zero ? qsizetype(static_cast<const uint8_t *>(zero) - field) : qsizetype(kUserNameLength);
        lpszUserName = fromCodePage(QByteArray(reinterpret_cast<const char *>(field), n));
    }
    setLastError(LastError::None);
    return true;
}

} // namespace vordek
