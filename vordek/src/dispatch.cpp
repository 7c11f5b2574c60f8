/*
 * Builds the table through which automation callers reach a VORDEK object by member id. Each entry
 * converts its variant arguments to plain integers, strings or byte blocks, calls the typed
 * operation, and puts results back into the argument slots. The entries hold the control by
 * reference, so it must outlive the table. Groups differ in how they treat failure: the log and
 * clock entries write their out values back regardless, while the name, enrollment and USB entries
 * do so only on success.
 */
#include "vordek/dispatch.h"

#include "quorvil_codec/bytes.h"
#include "vordek/clock.h"
#include "vordek/vordek.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

using automation::DispatchTable;
using automation::MemberKind;
using automation::Variant;

namespace vordek {

namespace {

using Args = std::vector<Variant>;

// Out parameters start from the caller's value (an operation may leave one unwritten).
template <std::size_t N>
std::array<int32_t, N> outValues(const Args &a, std::size_t first)
{
    // Takes N consecutive arguments starting at first; GetDeviceTime asks for six from position 1
    // and so reads a[1] to a[6].
    std::array<int32_t, N> v{};
    for (std::size_t i = 0; i < N; ++i)
        v[i] = a[first + i].toInt32();
    return v;
}

// Counterpart of outValues and must be given the same first. The skip index counts within v, not
// within the arguments, and its default N matches no element, so everything is written.
template <std::size_t N>
void writeOut(Args &a, std::size_t first, const std::array<int32_t, N> &v, std::size_t skip = N)
{
    for (std::size_t i = 0; i < N; ++i)
        if (i != skip)
            a[first + i].assign(Variant(v[i]));
}

// The count argc has to cover the highest argument index the lambda uses: a lambda reading a[6]
// needs 7. Nothing here checks the two against each other.
void addMethod(DispatchTable &t, automation::DispId id, const char *name, int argc, automation::Invoker f)
{
    t.add({id, name, MemberKind::Method, argc, std::move(f)});
}

} // namespace

void addConnectionMembers(DispatchTable &t, VORDEK &c)
{
    t.add({1, "CommPort", MemberKind::PropertyGet, 0, [&c](Args &) { return Variant(c.CommPort()); }});
    // Get and put share one id and name and differ in kind and argument count. A put finds the new
    // value in a[0] and returns an empty variant.
    t.add({1, "CommPort", MemberKind::PropertyPut, 1, [&c](Args &a) {
               c.setCommPort(a[0].toInt32());
               return Variant();
           }});
    t.add({2, "ReadMark", MemberKind::PropertyGet, 0, [&c](Args &) { return Variant(c.ReadMark()); }});
    t.add({2, "ReadMark", MemberKind::PropertyPut, 1, [&c](Args &a) {
               c.setReadMark(a[0].toBool());
               return Variant();
           }});
    t.add({3, "Baudrate", MemberKind::PropertyGet, 0, [&c](Args &) { return Variant(c.Baudrate()); }});
    t.add({3, "Baudrate", MemberKind::PropertyPut, 1, [&c](Args &a) {
               c.setBaudrate(a[0].toInt32());
               return Variant();
           }});
    t.add({49, "IsUSB", MemberKind::PropertyGet, 0, [&c](Args &) { return Variant(c.IsUSB()); }});
    t.add({49, "IsUSB", MemberKind::PropertyPut, 1, [&c](Args &a) {
               c.setIsUSB(a[0].toBool());
               return Variant();
           }});

    addMethod(t, 18, "EnableDevice", 2, [&c](Args &a) {
        // Arguments go into locals first because C++ leaves the evaluation order inside a call
        // open; this way they are converted from left to right.
        const int32_t m = a[0].toInt32();
        const int32_t flag = a[1].toInt32();
        return Variant(c.EnableDevice(m, flag));
    });
    addMethod(t, 29, "GetLastError", 1, [&c](Args &a) {
        // The code starts from the caller's value and is written back whatever the result, so an
        // untouched code returns as the number that came in.
        int32_t code = a[0].toInt32();
        const bool ok = c.GetLastError(code);
        a[0].assign(Variant(code));
        return Variant(ok);
    });
    addMethod(t, 43, "SetIPAddress", 3, [&c](Args &a) {
        const QString ip = QString::fromStdString(a[0].toString());
        const int32_t port = a[1].toInt32();
        const int32_t password = a[2].toInt32();
        return Variant(c.SetIPAddress(ip, port, password));
    });
    addMethod(t, 44, "OpenCommPort", 1, [&c](Args &a) { return Variant(c.OpenCommPort(a[0].toInt32())); });
    addMethod(t, 45, "CloseCommPort", 0, [&c](Args &) {
        c.CloseCommPort();
        return Variant();
    });
    // The negative id is the standard automation id for an about box, DISPID_ABOUTBOX.
    addMethod(t, -552, "AboutBox", 0, [&c](Args &) {
        c.AboutBox();
        return Variant();
    });
}

void addLogMembers(DispatchTable &t, VORDEK &c)
{
    using ReadFn = bool (VORDEK::*)(int32_t);
    // Members of the same signature are listed as id, name and member pointer, so one lambda
    // serves them all. A method with other parameters does not fit the list and needs its own
    // entry.
    const std::pair<automation::DispId, std::pair<const char *, ReadFn>> reads[] = {
        {7, {"ReadSuperLogData", &VORDEK::ReadSuperLogData}},
        {9, {"ReadGeneralLogData", &VORDEK::ReadGeneralLogData}},
        {11, {"ReadAllSLogData", &VORDEK::ReadAllSLogData}},
        {13, {"ReadAllGLogData", &VORDEK::ReadAllGLogData}},
        {33, {"EmptyGeneralLogData", &VORDEK::EmptyGeneralLogData}},
        {34, {"EmptySuperLogData", &VORDEK::EmptySuperLogData}},
    };
    for (const auto &[id, entry] : reads) {
        // The lambda keeps its own copy of the pointer, since the reads array is gone once this
        // function returns and the table is used later.
        const ReadFn fn = entry.second;
        addMethod(t, id, entry.first, 1, [&c, fn](Args &a) { return Variant((c.*fn)(a[0].toInt32())); });
    }

    // Both names run the same typed call, so a change to this lambda affects ids 10 and 14 alike.
    for (const auto &[id, name] : {std::pair{10, "GetGeneralLogData"}, std::pair{14, "GetAllGLogData"}}) {
        addMethod(t, id, name, 10, [&c](Args &a) {
            const int32_t m = a[0].toInt32();
            auto o = outValues<9>(a, 1);
            const bool ok = c.GetGeneralLogData(m, o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8]);
            // Written back even when the call failed. Because the values began as the caller's,
            // any that the operation left alone come back as the same number.
            writeOut(a, 1, o);
            return Variant(ok);
        });
    }
    // Again two ids share one typed call, here with twelve out values in a[1] to a[12].
    for (const auto &[id, name] : {std::pair{8, "GetSuperLogData"}, std::pair{12, "GetAllSLogData"}}) {
        addMethod(t, id, name, 13, [&c](Args &a) {
            const int32_t m = a[0].toInt32();
            auto o = outValues<12>(a, 1);
            const bool ok =
                c.GetSuperLogData(m, o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8], o[9], o[10], o[11]);
            // Index 6 of the values corresponds to a[7], which therefore keeps exactly what the
            // caller put there.
            writeOut(a, 1, o, 6); // dwBackupNumber is never written
            return Variant(ok);
        });
    }
}

// A name argument that holds no string counts as no name.
QString nameArgument(const Variant &v)
{
    // The type is tested on the value behind a reference, so a string variable passed by reference
    // counts as a string.
    const Variant &value = v.deref();
    // Without this test a number would be turned into text and used as a name; it gives an empty
    // name instead.
    return value.type() == automation::VarType::String ? QString::fromStdString(value.toString()) : QString();
}

void addNameMembers(DispatchTable &t, VORDEK &c)
{
    addMethod(t, 35, "GetUserName", 5, [&c](Args &a) {
        // The kind comes first and the machine number second, unlike in the company name entries
        // and most others.
        const int32_t kind = a[0].toInt32(), m = a[1].toInt32(), enroll = a[2].toInt32(), e = a[3].toInt32();
        QString name;
        const bool ok = c.GetUserName(kind, m, enroll, e, name);
        // The name starts empty, not from the caller's text. Writing it only on success keeps a
        // failed call from wiping a[4].
        if (ok)
            a[4].assign(Variant(name.toStdString()));
        return Variant(ok);
    });
    addMethod(t, 36, "SetUserName", 5, [&c](Args &a) {
        const int32_t kind = a[0].toInt32(), m = a[1].toInt32(), enroll = a[2].toInt32(), e = a[3].toInt32();
        return Variant(c.SetUserName(kind, m, enroll, e, nameArgument(a[4])));
    });
    addMethod(t, 37, "GetCompanyName", 2, [&c](Args &a) {
        QString name;
        const bool ok = c.GetCompanyName(a[0].toInt32(), name);
        if (ok)
            a[1].assign(Variant(name.toStdString()));
        return Variant(ok);
    });
    addMethod(t, 38, "SetCompanyName", 3, [&c](Args &a) {
        // Here the machine number leads and the kind follows, the reverse of SetUserName; swapping
        // them would still compile, as both are int32_t.
        const int32_t m = a[0].toInt32(), kind = a[1].toInt32();
        return Variant(c.SetCompanyName(m, kind, nameArgument(a[2])));
    });
}

namespace {

// The bytes of a block argument's elements, little-endian.
std::vector<uint8_t> blockBytes(std::span<const int32_t> elements)
{
    // Four bytes per element: the elements 0x04030201 and 5 become 01 02 03 04 05 00 00 00. An
    // empty block gives no bytes, which the size check of the bell operations then refuses.
    std::vector<uint8_t> bytes(elements.size() * 4);
    for (std::size_t i = 0; i < elements.size(); ++i)
        quorvil::codec::putU32(bytes.data() + 4 * i, static_cast<uint32_t>(elements[i]));
    return bytes;
}

// Inverse of blockBytes, writing into the caller's own elements.
void storeBlockBytes(std::span<int32_t> elements, const std::vector<uint8_t> &bytes)
{
    // Stops at the shorter side and takes whole groups of four only. With 10 bytes, element 2
    // would need byte 11, so just elements 0 and 1 are stored.
    for (std::size_t i = 0; i < elements.size() && 4 * i + 3 < bytes.size(); ++i)
        elements[i] = static_cast<int32_t>(quorvil::codec::getU32(bytes.data() + 4 * i));
}

} // namespace

void addClockMembers(DispatchTable &t, VORDEK &c)
{
    using OneFn = bool (VORDEK::*)(int32_t);
    // These take a machine number and nothing else, so they share one lambda.
    const std::pair<automation::DispId, std::pair<const char *, OneFn>> ones[] = {
        {20, {"SetDeviceTime", &VORDEK::SetDeviceTime}},
        {23, {"PowerOffDevice", &VORDEK::PowerOffDevice}},
        {28, {"ClearKeeperData", &VORDEK::ClearKeeperData}},
    };
    for (const auto &[id, entry] : ones) {
        const OneFn fn = entry.second;
        addMethod(t, id, entry.first, 1, [&c, fn](Args &a) { return Variant((c.*fn)(a[0].toInt32())); });
    }

    addMethod(t, 21, "GetDeviceTime", 7, [&c](Args &a) {
        const int32_t m = a[0].toInt32();
        auto o = outValues<6>(a, 1);
        const bool ok = c.GetDeviceTime(m, o[0], o[1], o[2], o[3], o[4], o[5]);
        // GetDeviceTime writes nothing on failure, so this then returns the caller's own six
        // numbers.
        writeOut(a, 1, o);
        return Variant(ok);
    });

    using QueryFn = bool (VORDEK::*)(int32_t, int32_t, int32_t &);
    // Both queries share the shape machine number, selector, out value; the out value sits in
    // a[2].
    const std::pair<automation::DispId, std::pair<const char *, QueryFn>> queries[] = {
        {15, {"GetDeviceStatus", &VORDEK::GetDeviceStatus}},
        {16, {"GetDeviceInfo", &VORDEK::GetDeviceInfo}},
    };
    for (const auto &[id, entry] : queries) {
        const QueryFn fn = entry.second;
        addMethod(t, id, entry.first, 3, [&c, fn](Args &a) {
            const int32_t m = a[0].toInt32();
            const int32_t which = a[1].toInt32();
            auto o = outValues<1>(a, 2);
            const bool ok = (c.*fn)(m, which, o[0]);
            writeOut(a, 2, o);
            return Variant(ok);
        });
    }
    addMethod(t, 17, "SetDeviceInfo", 3, [&c](Args &a) {
        const int32_t m = a[0].toInt32();
        const int32_t info = a[1].toInt32();
        const int32_t value = a[2].toInt32();
        return Variant(c.SetDeviceInfo(m, info, value));
    });
    addMethod(t, 22, "PowerOnAllDevice", 0, [&c](Args &) { return Variant(c.PowerOnAllDevice()); });

    using TextFn = bool (VORDEK::*)(int32_t, QString &);
    const std::pair<automation::DispId, std::pair<const char *, TextFn>> texts[] = {
        {27, {"GetSerialNumber", &VORDEK::GetSerialNumber}},
        {31, {"GetProductCode", &VORDEK::GetProductCode}},
    };
    for (const auto &[id, entry] : texts) {
        const TextFn fn = entry.second;
        addMethod(t, id, entry.first, 2, [&c, fn](Args &a) {
            const int32_t m = a[0].toInt32();
            // The text starts from the caller's string because it is written back even after a
            // failure. The typed call changes it only on success, so a failed query returns the
            // same text.
            QString text = QString::fromStdString(a[1].toString());
            const bool ok = (c.*fn)(m, text);
            a[1].assign(Variant(text.toStdString()));
            return Variant(ok);
        });
    }

    addMethod(t, 39, "GetDoorStatus", 2, [&c](Args &a) {
        const int32_t m = a[0].toInt32();
        auto o = outValues<1>(a, 1);
        const bool ok = c.GetDoorStatus(m, o[0]);
        // After a refusal, such as a zero door status, o[0] still holds the caller's number.
        writeOut(a, 1, o);
        return Variant(ok);
    });
    addMethod(t, 40, "SetDoorStatus", 2, [&c](Args &a) {
        const int32_t m = a[0].toInt32();
        const int32_t value = a[1].toInt32();
        return Variant(c.SetDoorStatus(m, value));
    });

    using GetBlockFn = bool (VORDEK::*)(int32_t, int32_t &, std::span<uint8_t>);
    using SetBlockFn = bool (VORDEK::*)(int32_t, int32_t, std::span<const uint8_t>);
    // The block getters work on a byte copy: elements to bytes, the call, then bytes to elements.
    // The size each operation demands is checked inside it, not here.
    const std::pair<automation::DispId, std::pair<const char *, GetBlockFn>> getBlocks[] = {
        {41, {"GetBellTime", &VORDEK::GetBellTime}},
        {56, {"GetBellTimeEx", &VORDEK::GetBellTimeEx}},
    };
    for (const auto &[id, entry] : getBlocks) {
        const GetBlockFn fn = entry.second;
        addMethod(t, id, entry.first, 3, [&c, fn](Args &a) {
            const int32_t m = a[0].toInt32();
            auto o = outValues<1>(a, 1);
            const std::span<int32_t> elements = a[2].toIntBlock();
            // Filled from the caller's elements because an operation may write only part of the
            // block. GetBellTime fills 24 bytes, which is six elements; a seventh passes through
            // the copy and keeps its value.
            std::vector<uint8_t> block = blockBytes(elements);
            const bool ok = (c.*fn)(m, o[0], block);
            // Done on failure too. When the size check refused the block, the bytes are unchanged
            // and the same elements are stored again.
            storeBlockBytes(elements, block);
            writeOut(a, 1, o);
            return Variant(ok);
        });
    }
    const std::pair<automation::DispId, std::pair<const char *, SetBlockFn>> setBlocks[] = {
        {42, {"SetBellTime", &VORDEK::SetBellTime}},
        {57, {"SetBellTimeEx", &VORDEK::SetBellTimeEx}},
    };
    for (const auto &[id, entry] : setBlocks) {
        const SetBlockFn fn = entry.second;
        addMethod(t, id, entry.first, 3, [&c, fn](Args &a) {
            const int32_t m = a[0].toInt32();
            const int32_t value = a[1].toInt32();
            // The setters only read the block, so the copy is const and nothing is stored back.
            const std::vector<uint8_t> block = blockBytes(a[2].toIntBlock());
            return Variant((c.*fn)(m, value, block));
        });
    }
    // There is no value argument in this pair, so the block stands in a[1] rather than a[2].
    addMethod(t, 58, "GetPassTime", 2, [&c](Args &a) {
        const int32_t m = a[0].toInt32();
        const std::span<int32_t> elements = a[1].toIntBlock();
        std::vector<uint8_t> block = blockBytes(elements);
        const bool ok = c.GetPassTime(m, block);
        storeBlockBytes(elements, block);
        return Variant(ok);
    });
    addMethod(t, 59, "SetPassTime", 2, [&c](Args &a) {
        const int32_t m = a[0].toInt32();
        const std::vector<uint8_t> block = blockBytes(a[1].toIntBlock());
        return Variant(c.SetPassTime(m, block));
    });

    addMethod(t, 46, "ConvertPassword", 3, [&c](Args &a) {
        const int32_t src = a[0].toInt32();
        const int32_t dest = a[1].toInt32();
        const int32_t length = a[2].toInt32();
        c.ConvertPassword(src, dest, length);
        return Variant();
    });
    addMethod(t, 47, "IsAllow", 2, [&c](Args &a) {
        const int32_t privilege = a[0].toInt32();
        const int32_t which = a[1].toInt32();
        return Variant(c.IsAllow(privilege, which));
    });
    addMethod(t, 48, "GetModel", 3, [&c](Args &a) {
        // Its out arguments stay as the caller left them, type included.
        const int32_t m = a[0].toInt32();
        // Locals stand in for the out arguments, and GetModel leaves them at zero; they are
        // dropped after the call.
        int32_t kind = 0;
        int32_t version = 0;
        return Variant(c.GetModel(m, kind, version));
    });
}

void addEnrollmentMembers(DispatchTable &t, VORDEK &c)
{
    // dwEnrollData goes to the typed call as it came (by reference, an array, an element);
    // the out integers are written back only when the call gave them a value.
    addMethod(t, 4, "GetEnrollData", 7, [&c](Args &a) {
        const int32_t m = a[0].toInt32(), enroll = a[1].toInt32(), em = a[2].toInt32(), backup = a[3].toInt32();
        // Privilege and password start from the caller's values because the typed call takes them
        // by reference. Position a[5], between them, is passed on as a variant.
        int32_t privilege = a[4].toInt32();
        int32_t password = a[6].toInt32();
        const bool ok = c.GetEnrollData(m, enroll, em, backup, privilege, a[5], password);
        if (ok) {
            a[4].assign(Variant(privilege));
            // The password slot is written only for backup numbers 10 and 11. With backup 3, a
            // successful call updates a[4] but leaves a[6] as it came.
            if (backup == 10 || backup == 11)
                a[6].assign(Variant(password));
        }
        return Variant(ok);
    });
    addMethod(t, 5, "SetEnrollData", 7, [&c](Args &a) {
        const int32_t m = a[0].toInt32(), enroll = a[1].toInt32(), em = a[2].toInt32(), backup = a[3].toInt32();
        const int32_t privilege = a[4].toInt32();
        const int32_t password = a[6].toInt32();
        // The data variant stands between privilege and password, so the password comes from a[6],
        // not a[5].
        return Variant(c.SetEnrollData(m, enroll, em, backup, privilege, a[5], password));
    });
    addMethod(t, 6, "DeleteEnrollData", 4, [&c](Args &a) {
        const int32_t m = a[0].toInt32(), enroll = a[1].toInt32(), em = a[2].toInt32(), backup = a[3].toInt32();
        return Variant(c.DeleteEnrollData(m, enroll, em, backup));
    });
    using FlagFn = bool (VORDEK::*)(int32_t, int32_t, int32_t, int32_t, int32_t);
    // EnableUser and ModifyPrivilege differ only in what their fifth integer means to the typed
    // call, so they share one lambda.
    const std::pair<automation::DispId, std::pair<const char *, FlagFn>> flags[] = {
        {19, {"EnableUser", &VORDEK::EnableUser}},
        {24, {"ModifyPrivilege", &VORDEK::ModifyPrivilege}},
    };
    for (const auto &[id, entry] : flags) {
        // A copy: a lambda may not capture a structured binding in every compiler.
        const FlagFn fn = entry.second;
        addMethod(t, id, entry.first, 5, [&c, fn](Args &a) {
            const int32_t m = a[0].toInt32(), enroll = a[1].toInt32(), em = a[2].toInt32(), backup = a[3].toInt32();
            const int32_t value = a[4].toInt32();
            return Variant((c.*fn)(m, enroll, em, backup, value));
        });
    }
    using MachineFn = bool (VORDEK::*)(int32_t);
    const std::pair<automation::DispId, std::pair<const char *, MachineFn>> machineOnly[] = {
        {25, {"ReadAllUserID", &VORDEK::ReadAllUserID}},
        {32, {"EmptyEnrollData", &VORDEK::EmptyEnrollData}},
        {55, {"BenumbAllManager", &VORDEK::BenumbAllManager}},
    };
    for (const auto &[id, entry] : machineOnly) {
        const MachineFn fn = entry.second;
        addMethod(t, id, entry.first, 1, [&c, fn](Args &a) { return Variant((c.*fn)(a[0].toInt32())); });
    }
    addMethod(t, 26, "GetAllUserID", 6, [&c](Args &a) {
        const int32_t m = a[0].toInt32();
        auto o = outValues<5>(a, 1);
        const bool ok = c.GetAllUserID(m, o[0], o[1], o[2], o[3], o[4]);
        // Unlike the log entries, this one leaves all five arguments untouched on failure,
        // including their types.
        if (ok)
            writeOut(a, 1, o);
        return Variant(ok);
    });
    addMethod(t, 30, "GetBackupNumber", 1, [&c](Args &a) { return Variant(c.GetBackupNumber(a[0].toInt32())); });
}

void addUsbMembers(DispatchTable &t, VORDEK &c)
{
    addMethod(t, 50, "UsbEnrollDataStart", 0, [&c](Args &) {
        // The typed call's outcome is not passed on; the caller gets an empty variant.
        c.UsbEnrollDataStart();
        return Variant();
    });
    // dwEnrollData is read by the typed call itself, after its checks, as SetEnrollData does.
    addMethod(t, 51, "SetUsbEnrollData", 6, [&c](Args &a) {
        const int32_t enroll = a[0].toInt32(), backup = a[1].toInt32(), privilege = a[2].toInt32();
        const int32_t password = a[4].toInt32();
        // An argument without a string becomes an empty name and does not fail the call.
        const QString name = nameArgument(a[5]);
        return Variant(c.SetUsbEnrollData(enroll, backup, privilege, a[3], password, name));
    });
    addMethod(t, 52, "GetUsbEnrollData", 6, [&c](Args &a) {
        // Enroll, backup and privilege are in-out here: they go in with the caller's values and
        // may be changed by the typed call.
        int32_t enroll = a[0].toInt32(), backup = a[1].toInt32(), privilege = a[2].toInt32();
        int32_t password = a[4].toInt32();
        QString name;
        const bool ok = c.GetUsbEnrollData(enroll, backup, privilege, a[3], password, name);
        if (ok) {
            a[0].assign(Variant(enroll));
            a[1].assign(Variant(backup));
            a[2].assign(Variant(privilege));
            // Tests the backup number after the call, not the one passed in. If the caller gave 0
            // and the call set it to 11, the password is written back; in GetEnrollData the
            // caller's own number decides.
            if (backup == 10 || backup == 11)
                a[4].assign(Variant(password));
            a[5].assign(Variant(name.toStdString()));
        }
        return Variant(ok);
    });
    // The path is taken as UTF-8, which is how fromStdString reads the bytes.
    addMethod(t, 53, "EnrollDataSaveTOFile", 1,
              [&c](Args &a) { return Variant(c.EnrollDataSaveTOFile(QString::fromStdString(a[0].toString()))); });
    addMethod(t, 54, "EnrollDataReadFromFile", 1,
              [&c](Args &a) { return Variant(c.EnrollDataReadFromFile(QString::fromStdString(a[0].toString()))); });
}

// Every id from 1 to 59 is taken across the six groups, besides the about box id, so a new member
// needs a number outside that range. The lambdas refer to the control and not to the table, which
// is why the table can be returned by value.
DispatchTable makeDispatchTable(VORDEK &control)
{
    DispatchTable t;
    addConnectionMembers(t, control);
    addLogMembers(t, control);
    addNameMembers(t, control);
    addClockMembers(t, control);
    addEnrollmentMembers(t, control);
    addUsbMembers(t, control);
    return t;
}

} // namespace vordek
