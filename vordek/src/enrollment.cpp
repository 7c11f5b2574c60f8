// Enrollment and user operations: one enrollment read, written or deleted, a user's
// privilege or enabled flag, the user list, and clearing enrollments.
#include "vordek/enrollment.h"

#include "vordek/callerform.h"
#include "vordek/exchange.h"
#include "vordek/state.h"
#include "vordek/vordek.h"
#include "vordek/walk.h"

#include <algorithm>
#include <cstring>

using automation::ElementRef;
using automation::IntArray;
using automation::Variant;

namespace vordek {

// Runs both ways: XOR with the same mask undoes itself, so GetEnrollData and SetEnrollData share
// this one call to go between terminal form and caller form. The mask depends only on the low byte
// of the index, so bytes 0 and 256 get the same one.
void scrambleEnrollData(std::span<uint8_t, kEnrollDataSize> bytes)
{
    for (std::size_t i = 0; i < kEnrollDataSize; ++i)
        bytes[i] = uint8_t(bytes[i] ^ uint8_t(i & 0xFF) ^ kEnrollScrambleKey);
}

// Looks for the mark in terminal form, so a caller form must pass through scrambleEnrollData first
// or the mark will not match.
bool isShortTemplate(std::span<const uint8_t, kEnrollDataSize> terminalForm)
{
    return getU32(terminalForm.data() + kShortMarkOffset) == kShortTemplateMark;
}

namespace {

constexpr int32_t kNumberSize = 4; // a password or card number
static_assert(codec::answersAfter(CommandCode::GetEnrollData, kNumberSize));

// The identity checks of the operations that address one enrollment.
bool checkEnrollment(int32_t dwMachineNumber, int32_t dwEnrollNumber, int32_t dwBackupNumber)
{
    // Stops at the first failing check. Callers run this before building an Exchange, so a bad
    // argument leaves the terminal unselected and the error set here is not overwritten by the
    // constructor.
    return checkMachineNumber(dwMachineNumber) && checkRange(dwEnrollNumber, 1, kMaxEnrollNumber)
           && checkRange(dwBackupNumber, 0, kMaxBackupNumber);
}

// An argument check that failed on something other than a range of numbers.
bool badArgument()
{
    setLastError(LastError::BadArgument);
    return false;
}

bool isFingerprint(int32_t backup) { return backup >= 0 && backup <= 9; }

// Sub-code of 257 and 258 (low four bits of 258's parameter 1).
int32_t dataKind(int32_t backup) { return isFingerprint(backup) ? 1 : backup == kPasswordBackup ? 2 : 3; }

// Writes kEnrollDataWords elements without looking at the room behind `out`; outputFits or the
// resize in writeCallerForm has to guarantee it.
void toWords(const EnrollBytes &bytes, int32_t *out)
{
    for (std::size_t i = 0; i < kEnrollDataWords; ++i)
        out[i] = static_cast<int32_t>(getU32(bytes.data() + 4 * i));
}

} // namespace

// Where GetEnrollData may put the caller form: a by-reference element needs room for all
// of it in the caller's array, anything else takes it.
bool outputFits(const Variant &dwEnrollData)
{
    const ElementRef *e = dwEnrollData.elementRef();
    return !e || e->room() >= kEnrollDataWords;
}

// For an array element the words go into the caller's array from that element on, and outputFits
// must have accepted it first. Anything else is dereferenced and ends up holding an array of
// exactly kEnrollDataWords elements, whatever type or length it had before.
void writeCallerForm(Variant &dwEnrollData, const EnrollBytes &callerForm)
{
    if (const ElementRef *e = dwEnrollData.elementRef()) {
        toWords(callerForm, e->array->data.data() + e->index);
        return;
    }
    Variant &target = dwEnrollData.deref();
    if (target.type() != automation::VarType::IntArray)
        target = Variant(IntArray{0, {}});
    IntArray &array = target.toIntArray();
    if (array.data.size() != kEnrollDataWords)
        array.data.resize(kEnrollDataWords);
    toWords(callerForm, array.data.data());
}

// The caller form's first 1,420 bytes from the array dwEnrollData holds.
void readCallerForm(const IntArray &array, EnrollBytes &out)
{
    // Counterpart of toWords, reading from element 0. SetEnrollData checks the array's size
    // beforehand, because nothing here does.
    for (std::size_t i = 0; i < kEnrollDataWords; ++i)
        putU32(out.data() + 4 * i, static_cast<uint32_t>(array.data[i]));
}

// A fingerprint fills dwEnrollData and leaves dwPassWord alone; a password or card number does the
// reverse. Out-values are written only after the data has arrived, so a failed transfer leaves
// them as the caller set them.
bool VORDEK::GetEnrollData(int32_t dwMachineNumber, int32_t dwEnrollNumber, int32_t /*dwEMachineNumber*/,
                           int32_t dwBackupNumber, int32_t &dwMachinePrivilege, Variant &dwEnrollData,
                           int32_t &dwPassWord)
{
    if (!checkEnrollment(dwMachineNumber, dwEnrollNumber, dwBackupNumber))
        return false;
    // An array element without room for the whole template is refused before anything
    // is sent, so nothing is written past the caller's array.
    if (isFingerprint(dwBackupNumber) && !outputFits(dwEnrollData))
        return badArgument();
    Exchange x(dwMachineNumber);
    // The range check admits backup numbers above the card's because other operations accept them;
    // there is no data to read for those here.
    if (dwBackupNumber > kCardBackup)
        return x.fail(LastError::BadArgument);
    uint16_t status = 0;
    int32_t value = 0;
    if (isFingerprint(dwBackupNumber)) {
        EnrollBytes &buffer = sharedState().enrollBuffer;
        // A zero status returns without setting an error, so the last error keeps the start value
        // given by the Exchange constructor.
        if (!x.command(CommandCode::GetEnrollData, 1, enrollmentKey(dwBackupNumber, dwEnrollNumber))
            || !x.reply(status, &value) || status == 0)
            return false;
        // The reply value carries two things: bits 8 to 15 tell the template format and the low
        // byte is the privilege. For example, 0x0102 has tag 1 and privilege 2.
        if ((uint32_t(value) >> 8 & 0xFF) == kShortReadTag) {
            if (!x.readDataEx(buffer.data(), int32_t(kShortTemplateSize)))
                return false;
            // The rest carries no data; no earlier template may show through.
            std::fill(buffer.begin() + kShortTemplateSize, buffer.end(), uint8_t(0));
        } else if (!x.readDataEx(buffer.data(), int32_t(kEnrollDataSize))) {
            return false;
        }
        // Only a copy is scrambled, so the shared buffer keeps the terminal form.
        EnrollBytes callerForm = buffer;
        scrambleEnrollData(callerForm);
        writeCallerForm(dwEnrollData, callerForm);
    } else {
        // Numbers are addressed by the plain enroll number, with the kind as sub-code, and not by
        // enrollmentKey as fingerprints are. The four bytes come through readData rather than
        // readDataEx.
        uint8_t bytes[kNumberSize] = {};
        if (!x.command(CommandCode::GetEnrollData, dataKind(dwBackupNumber), dwEnrollNumber) || !x.reply(status, &value)
            || status == 0 || !x.readData(bytes, kNumberSize))
            return false;
        dwPassWord = static_cast<int32_t>(getU32(bytes));
    }
    dwMachinePrivilege = value & 0xFF;
    return x.succeed();
}

// A number goes out as command, reply, data, reply. For a fingerprint the first reply also says
// which template format the terminal wants, and the data is sent only if the caller's template has
// that format.
bool VORDEK::SetEnrollData(int32_t dwMachineNumber, int32_t dwEnrollNumber, int32_t /*dwEMachineNumber*/,
                           int32_t dwBackupNumber, int32_t dwMachinePrivilege, const Variant &dwEnrollData,
                           int32_t dwPassWord)
{
    // Backup numbers from 20 up are folded onto the ordinary ones: 20 becomes fingerprint 0, 29
    // becomes 9 and 30 becomes 10, the password. All later steps use the folded value.
    const int32_t backup = dwBackupNumber >= 20 ? dwBackupNumber - 20 : dwBackupNumber;
    if (!checkEnrollment(dwMachineNumber, dwEnrollNumber, backup) || !checkRange(dwMachinePrivilege, 0, kMaxPrivilege))
        return false;
    // Stays null for a password or card number, and that null later selects the short path for
    // numbers.
    const IntArray *source = nullptr;
    if (isFingerprint(backup)) {
        source = &dwEnrollData.toIntArray(); // no array: an automation error, nothing sent
        if (source->data.size() < kEnrollDataWords)
            return badArgument(); // fewer than 1,420 bytes: nothing is read past them
    }
    Exchange x(dwMachineNumber);
    if (backup > kCardBackup)
        return x.fail(LastError::BadArgument);
    // The privilege sits above the low four bits and the data kind within them: privilege 1 with a
    // password gives 1 * 16 + 2 = 18.
    const int32_t param1 = dwMachinePrivilege * 16 + dataKind(backup);
    if (!source) {
        uint8_t bytes[kNumberSize];
        putU32(bytes, static_cast<uint32_t>(dwPassWord));
        return x.command(CommandCode::SetEnrollData, param1, dwEnrollNumber) && x.replyOk()
               && x.sendData(bytes, kNumberSize) && x.replyOk() && x.succeed();
    }

    EnrollBytes &buffer = sharedState().enrollBuffer;
    readCallerForm(*source, buffer);
    // Must come before isShortTemplate and before the fields are patched below, since both work on
    // terminal-form offsets.
    scrambleEnrollData(buffer);
    uint16_t status = 0;
    int32_t wanted = 0;
    if (!x.command(CommandCode::SetEnrollData, param1, enrollmentKey(backup, dwEnrollNumber))
        || !x.reply(status, &wanted))
        return false;
    // Stricter than replyOk, which takes any non-zero status: here 2 has its own error and only 1
    // goes on.
    if (status == 2)
        return x.fail(LastError::EnrollWriteRefused);
    if (status != 1)
        return x.fail(LastError::Refused);
    // `wanted` is 0 for a full template and 1 for a short one. On a mismatch nothing more is sent:
    // the detail names the format the terminal takes, and the last error keeps its start value.
    const bool isShort = isShortTemplate(buffer);
    if (wanted == 0) {
        if (isShort) {
            sharedState().detail.templateWanted = ErrorDetail::Format::FullOnly;
            return false;
        }
        if (!x.sendDataEx(buffer.data(), int32_t(kEnrollDataSize)))
            return false;
    } else if (wanted == 1) {
        if (!isShort) {
            sharedState().detail.templateWanted = ErrorDetail::Format::ShortOnly;
            return false;
        }
        // A short template carries its own privilege, backup and enroll number. They are
        // overwritten with this call's values, so a template read from one user can be stored
        // under another.
        buffer[kShortPrivilegeOffset] = uint8_t(dwMachinePrivilege);
        buffer[kShortBackupOffset] = uint8_t(backup);
        putU32(buffer.data() + kShortEnrollOffset, static_cast<uint32_t>(dwEnrollNumber));
        if (!x.sendDataEx(buffer.data(), int32_t(kShortTemplateSize)))
            return false;
    } else {
        return x.succeed(); // the terminal wants no template
    }
    return x.replyOk() && x.succeed();
}

bool VORDEK::DeleteEnrollData(int32_t dwMachineNumber, int32_t dwEnrollNumber, int32_t /*dwEMachineNumber*/,
                              int32_t dwBackupNumber)
{
    if (!checkEnrollment(dwMachineNumber, dwEnrollNumber, dwBackupNumber))
        return false;
    Exchange x(dwMachineNumber);
    if (!isFingerprint(dwBackupNumber)) {
        // Backup 10, 11, 12, 13.
        static constexpr int32_t kSubCode[] = {2, 3, 5, 4};
        // The index is in bounds only because checkEnrollment has limited the backup number: 10
        // gives index 0 and 13 gives index 3, the last entry. Raising kMaxBackupNumber needs a new
        // entry here.
        return x.command(CommandCode::DeleteEnrollData, kSubCode[dwBackupNumber - kPasswordBackup], dwEnrollNumber)
               && x.replyOk() && x.succeed();
    }
    uint16_t status = 0;
    if (!x.command(CommandCode::DeleteEnrollData, 1, enrollmentKey(dwBackupNumber, dwEnrollNumber)) || !x.reply(status))
        return false;
    if (status == 1)
        return x.succeed();
    return status == 2; // deleted, but the last error stays at its start value
}

bool VORDEK::EnableUser(int32_t dwMachineNumber, int32_t dwEnrollNumber, int32_t /*dwEMachineNumber*/,
                        int32_t dwBackupNumber, int32_t bFlag)
{
    if (!checkEnrollment(dwMachineNumber, dwEnrollNumber, dwBackupNumber))
        return false;
    Exchange x(dwMachineNumber);
    return x.command(CommandCode::EnableUser, bFlag, enrollmentKey(dwBackupNumber, dwEnrollNumber)) && x.replyOk()
           && x.succeed();
}

bool VORDEK::ModifyPrivilege(int32_t dwMachineNumber, int32_t dwEnrollNumber, int32_t /*dwEMachineNumber*/,
                             int32_t dwBackupNumber, int32_t dwMachinePrivilege)
{
    if (!checkEnrollment(dwMachineNumber, dwEnrollNumber, dwBackupNumber)
        || !checkRange(dwMachinePrivilege, 0, kMaxPrivilege))
        return false;
    Exchange x(dwMachineNumber);
    return x.command(CommandCode::ModifyPrivilege, dwMachinePrivilege, enrollmentKey(dwBackupNumber, dwEnrollNumber))
           && x.replyOk() && x.succeed();
}

// Asks for the total first, then fetches the records in chunks straight into the shared list.
// GetAllUserID hands them out afterwards.
bool VORDEK::ReadAllUserID(int32_t dwMachineNumber)
{
    UserList &list = sharedState().userList;
    Exchange x(dwMachineNumber);
    list.machineNumber = dwMachineNumber;
    int32_t total = 0;
    if (!x.command(CommandCode::ReadAllUserID) || !x.replyOk(&total))
        return false;
    if (total == 0)
        return noRecords(list);
    // A total the list cannot hold asks for nothing; count and cursor stay as they were.
    if (total < 0 || total > kUserListCapacity)
        return x.fail(LastError::Refused);
    int32_t received = 0;
    for (int32_t i = 0; received < total; ++i) {
        int32_t k = 0;
        // Parameter 1 is the first record wanted, counted from 1: chunk 0 starts at 1 and chunk 1
        // at kUserListChunk + 1.
        if (!x.command(CommandCode::ReadAllUserID, kUserListChunk * i + 1, kUserListChunk) || !x.replyOk(&k))
            return false;
        // Keeps the write inside the list, since `total` is already within its capacity. Refusing
        // zero also keeps the loop from running without progress.
        if (k <= 0 || k > kUserListChunk || k > total - received)
            return x.fail(LastError::Refused);
        if (!x.readDataEx(list.record(std::size_t(received)), k * int32_t(UserList::recordSize)))
            return false;
        received += k;
    }
    list.count = received;
    list.cursor = 0;
    return x.succeed();
}

// Takes the next record of the list ReadAllUserID filled; without one the out-values stay
// untouched. The record holds the enroll number in bytes 0 to 3, then backup, privilege and
// enabled state in bytes 5, 6 and 7. The last is reported one higher, so a stored 0 comes back as
// 1.
bool VORDEK::GetAllUserID(int32_t dwMachineNumber, int32_t &dwEnrollNumber, int32_t &dwEMachineNumber,
                          int32_t &dwBackupNumber, int32_t &dwMachinePrivilege, int32_t &dwEnable)
{
    const uint8_t *r = nextRecord(sharedState().userList, dwMachineNumber);
    if (!r)
        return false;
    dwEnrollNumber = static_cast<int32_t>(getU32(r));
    dwEMachineNumber = dwMachineNumber;
    dwBackupNumber = r[5];
    dwMachinePrivilege = r[6];
    dwEnable = r[7] + 1;
    return true;
}

// The number arrives as the reply's value; -1 stands for any failure, with the reason in the last
// error.
int32_t VORDEK::GetBackupNumber(int32_t dwMachineNumber)
{
    Exchange x(dwMachineNumber);
    int32_t number = 0;
    if (x.command(CommandCode::GetBackupNumber) && x.replyOk(&number) && x.succeed())
        return number;
    return -1;
}

bool VORDEK::EmptyEnrollData(int32_t dwMachineNumber)
{
    Exchange x(dwMachineNumber);
    return x.command(CommandCode::EmptyEnrollData) && x.replyOk() && x.succeed();
}

bool VORDEK::BenumbAllManager(int32_t dwMachineNumber)
{
    Exchange x(dwMachineNumber);
    return x.command(CommandCode::BenumbAllManager) && x.replyOk() && x.succeed();
}

} // namespace vordek
