#include "vordek/dispatch.h"

#include "vordek/vordek.h"

#include <QString>

#include <array>
#include <cstddef>
#include <tuple>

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
    std::array<int32_t, N> v{};
    for (std::size_t i = 0; i < N; ++i)
        v[i] = a[first + i].toInt32();
    return v;
}

template <std::size_t N>
void writeOut(Args &a, std::size_t first, const std::array<int32_t, N> &v, std::size_t skip = N)
{
    for (std::size_t i = 0; i < N; ++i)
        if (i != skip)
            a[first + i].assign(Variant(v[i]));
}

void addMethod(DispatchTable &t, automation::DispId id, const char *name, int argc, automation::Invoker f)
{
    t.add({id, name, MemberKind::Method, argc, std::move(f)});
}

} // namespace

void addConnectionMembers(DispatchTable &t, VORDEK &c)
{
    t.add({1, "CommPort", MemberKind::PropertyGet, 0, [&c](Args &) { return Variant(c.CommPort()); }});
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
        const int32_t m = a[0].toInt32();
        const int32_t flag = a[1].toInt32();
        return Variant(c.EnableDevice(m, flag));
    });
    addMethod(t, 29, "GetLastError", 1, [&c](Args &a) {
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
    addMethod(t, -552, "AboutBox", 0, [&c](Args &) {
        c.AboutBox();
        return Variant();
    });
}

void addLogMembers(DispatchTable &t, VORDEK &c)
{
    using ReadFn = bool (VORDEK::*)(int32_t);
    const std::pair<automation::DispId, std::pair<const char *, ReadFn>> reads[] = {
        {7, {"ReadSuperLogData", &VORDEK::ReadSuperLogData}},
        {9, {"ReadGeneralLogData", &VORDEK::ReadGeneralLogData}},
        {11, {"ReadAllSLogData", &VORDEK::ReadAllSLogData}},
        {13, {"ReadAllGLogData", &VORDEK::ReadAllGLogData}},
        {33, {"EmptyGeneralLogData", &VORDEK::EmptyGeneralLogData}},
        {34, {"EmptySuperLogData", &VORDEK::EmptySuperLogData}},
    };
    for (const auto &[id, entry] : reads) {
        const ReadFn fn = entry.second;
        addMethod(t, id, entry.first, 1, [&c, fn](Args &a) { return Variant((c.*fn)(a[0].toInt32())); });
    }

    for (const auto &[id, name] : {std::pair{10, "GetGeneralLogData"}, std::pair{14, "GetAllGLogData"}}) {
        addMethod(t, id, name, 10, [&c](Args &a) {
            const int32_t m = a[0].toInt32();
            auto o = outValues<9>(a, 1);
            const bool ok = c.GetGeneralLogData(m, o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8]);
            writeOut(a, 1, o);
            return Variant(ok);
        });
    }
    for (const auto &[id, name] : {std::pair{8, "GetSuperLogData"}, std::pair{12, "GetAllSLogData"}}) {
        addMethod(t, id, name, 13, [&c](Args &a) {
            const int32_t m = a[0].toInt32();
            auto o = outValues<12>(a, 1);
            const bool ok =
                c.GetSuperLogData(m, o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8], o[9], o[10], o[11]);
            writeOut(a, 1, o, 6); // dwBackupNumber is never written
            return Variant(ok);
        });
    }
}

void addEnrollmentMembers(DispatchTable &t, VORDEK &c)
{
    // dwEnrollData goes to the typed call as it came (by reference, an array, an element);
    // the out integers are written back only when the call gave them a value.
    addMethod(t, 4, "GetEnrollData", 7, [&c](Args &a) {
        const int32_t m = a[0].toInt32(), enroll = a[1].toInt32(), em = a[2].toInt32(), backup = a[3].toInt32();
        int32_t privilege = a[4].toInt32();
        int32_t password = a[6].toInt32();
        const bool ok = c.GetEnrollData(m, enroll, em, backup, privilege, a[5], password);
        if (ok) {
            a[4].assign(Variant(privilege));
            if (backup == 10 || backup == 11)
                a[6].assign(Variant(password));
        }
        return Variant(ok);
    });
    addMethod(t, 5, "SetEnrollData", 7, [&c](Args &a) {
        const int32_t m = a[0].toInt32(), enroll = a[1].toInt32(), em = a[2].toInt32(), backup = a[3].toInt32();
        const int32_t privilege = a[4].toInt32();
        const int32_t password = a[6].toInt32();
        return Variant(c.SetEnrollData(m, enroll, em, backup, privilege, a[5], password));
    });
    addMethod(t, 6, "DeleteEnrollData", 4, [&c](Args &a) {
        const int32_t m = a[0].toInt32(), enroll = a[1].toInt32(), em = a[2].toInt32(), backup = a[3].toInt32();
        return Variant(c.DeleteEnrollData(m, enroll, em, backup));
    });
    using FlagFn = bool (VORDEK::*)(int32_t, int32_t, int32_t, int32_t, int32_t);
    for (const auto &[id, name, fn] :
         {std::tuple<automation::DispId, const char *, FlagFn>{19, "EnableUser", &VORDEK::EnableUser},
          std::tuple<automation::DispId, const char *, FlagFn>{24, "ModifyPrivilege", &VORDEK::ModifyPrivilege}}) {
        addMethod(t, id, name, 5, [&c, fn](Args &a) {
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
        if (ok)
            writeOut(a, 1, o);
        return Variant(ok);
    });
    addMethod(t, 30, "GetBackupNumber", 1, [&c](Args &a) { return Variant(c.GetBackupNumber(a[0].toInt32())); });
}

DispatchTable makeDispatchTable(VORDEK &control)
{
    DispatchTable t;
    addConnectionMembers(t, control);
    addLogMembers(t, control);
    addEnrollmentMembers(t, control);
    return t;
}

} // namespace vordek
