// Feeds arbitrary terminal replies to the log operations of the control through a link
// table that takes every status, value, data block and success from the input, and checks
// what the operations then hand out against what the link actually delivered.
//
// Input: a stream of operation bytes, each followed by the bytes its link calls consume.
// An operation byte selects the operation (low 4 bits), the terminal number (bits 4-6)
// and ReadMark or the EnableDevice flag (bit 7). Every link call takes a control byte
// whose bit 0 makes it fail; a reply then takes a 16-bit status and a 32-bit value, a
// data read the bytes it asked for (a block longer than the input left is filled with a
// pattern, so large counts stay reachable). Once the input is used up every call fails.
#include "../check.h"
#include "quorvil_codec/bytes.h"
#include "vordek/linkcalls.h"
#include "vordek/logs.h"
#include "vordek/state.h"
#include "vordek/vordek.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using vordek::GeneralLogList;
using vordek::SuperLogList;

struct Input {
    const uint8_t *data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;

    bool empty() const { return pos >= size; }
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    uint16_t u16() { return uint16_t(byte() | byte() << 8); }
    uint32_t u32() { return uint32_t(u16()) | uint32_t(u16()) << 16; }
};

// What one list received from the link during the current operation, in order.
struct Delivery {
    std::size_t offset;
    std::size_t length;
};

// Mirror of one record list: the terminal number, cursor and count the rules give, and a
// copy of every byte the link wrote into it.
template <typename List>
struct Model {
    int32_t machineNumber = 0;
    int32_t cursor = 0;
    int32_t count = 0;
    std::vector<uint8_t> bytes = std::vector<uint8_t>(List::recordSize * List::capacity);
    std::vector<Delivery> deliveries;
};

struct Harness {
    Input in;
    int32_t selected = 0;
    Model<GeneralLogList> general;
    Model<SuperLogList> super;
};

Harness *h = nullptr;

// Whether a call made by the operation fails, and the result it then returns: only 1 is
// success, so every other value must be taken as failure.
int32_t outcome(uint8_t control)
{
    static constexpr int32_t kFailures[4] = {0, -1, 2, 0x7FFFFFFF};
    return (control & 1) ? kFailures[(control >> 1) & 3] : 1;
}

// A data block into one of the shared lists must stay inside it: the lists sit next to
// each other in one static object, so an overrun would not reach a guard zone. Returns
// where the model keeps a copy of the block, or null for a buffer of the operation's own.
template <typename List>
uint8_t *intoList(List &list, Model<List> &model, void *buffer, int32_t length)
{
    const uint8_t *base = list.records.data();
    const uint8_t *p = static_cast<const uint8_t *>(buffer);
    if (p < base || p >= base + list.records.size())
        return nullptr;
    const std::size_t offset = std::size_t(p - base);
    CHECK(length >= 0);
    CHECK(std::size_t(length) <= list.records.size() - offset);
    model.deliveries.push_back({offset, std::size_t(length)});
    return model.bytes.data() + offset;
}

void fill(void *buffer, int32_t length)
{
    uint8_t *out = static_cast<uint8_t *>(buffer);
    const std::size_t n = std::size_t(length);
    std::size_t i = 0;
    for (; i < n && !h->in.empty(); ++i)
        out[i] = h->in.byte();
    for (uint32_t k = 0; i < n; ++i, ++k)
        out[i] = uint8_t(k * 37u + (k >> 8));
}

int32_t cOpenSerial(int32_t, int32_t) { return outcome(h->in.byte()); }
int32_t cOpenNetwork(uint32_t, uint16_t, int32_t) { return outcome(h->in.byte()); }
int32_t cOpenUsb() { return outcome(h->in.byte()); }
void cClose() {}
void cSelect(int32_t m) { h->selected = m; }
void cPowerOnAll() {}

int32_t cCommand(int32_t, int32_t, int32_t)
{
    if (h->in.empty())
        return 0;
    return outcome(h->in.byte());
}

int32_t cReadReply(uint16_t *status, int32_t *value)
{
    if (h->in.empty())
        return 0;
    const int32_t result = outcome(h->in.byte());
    CHECK(status != nullptr);
    // A failed receive may still have written: the operation must not use what it got.
    *status = h->in.u16();
    const uint32_t v = h->in.u32();
    if (value)
        *value = int32_t(v);
    return result;
}

int32_t cSend(const void *buffer, int32_t length)
{
    CHECK(length >= 0);
    CHECK(length == 0 || buffer != nullptr);
    if (h->in.empty())
        return 0;
    return outcome(h->in.byte());
}

int32_t readInto(void *buffer, int32_t length, bool ex)
{
    CHECK(length >= 0);
    CHECK(length == 0 || buffer != nullptr);
    vordek::SharedState &s = vordek::sharedState();
    uint8_t *copy = nullptr;
    if (ex) {
        copy = intoList(s.generalLog, h->general, buffer, length);
        if (!copy)
            copy = intoList(s.superLog, h->super, buffer, length);
    }
    if (h->in.empty())
        return 0;
    const int32_t result = outcome(h->in.byte());
    // A failed block may have been half written before the link gave up.
    const std::size_t written = result == 1 ? std::size_t(length) : std::size_t(length) / 2;
    if (result == 1)
        fill(buffer, length);
    else
        std::memset(buffer, 0xEE, written);
    if (copy)
        std::memcpy(copy, buffer, written);
    return result;
}

int32_t cReadData(void *buffer, int32_t length) { return readInto(buffer, length, false); }
int32_t cReadDataEx(void *buffer, int32_t length) { return readInto(buffer, length, true); }

const vordek::LinkCalls kCalls = {
    cOpenSerial, cOpenNetwork, cOpenUsb,  cClose, cSelect,     cCommand,
    cReadReply,  cSend,        cReadData, cSend,  cReadDataEx, cPowerOnAll,
};

constexpr std::array<int32_t, 8> kTerminals = {1, 2, 255, 256, 300, 0, -1, 0x7FFFFFFF};

// After a Read: true means the list holds exactly the records delivered, in one run from
// the first; false keeps count and cursor (records may have been overwritten).
template <typename List>
void checkRead(const List &list, Model<List> &model, int32_t m, bool all, bool ok)
{
    CHECK(list.machineNumber == (all ? (m & 0xFF) : m));
    model.machineNumber = list.machineNumber;
    const int32_t error = vordek::lastError();
    if (ok) {
        std::size_t next = 0;
        for (const Delivery &d : model.deliveries) {
            CHECK(d.offset == next);
            next += d.length;
        }
        CHECK(list.count >= 0);
        CHECK(std::size_t(list.count) <= List::capacity);
        CHECK(next == std::size_t(list.count) * List::recordSize);
        CHECK(list.cursor == 0);
        CHECK(error == 0 || (error == 6 && list.count == 0));
        model.count = list.count;
        model.cursor = 0;
    } else {
        CHECK(list.count == model.count);
        CHECK(list.cursor == model.cursor);
        CHECK(error == 2 || error == 3 || error == 5);
    }
}

// Walks a list with terminal number m until a Get returns false. Only a walk with the
// list's own terminal number hands out records, each the next one delivered.
template <typename List, typename Get>
void walk(const List &list, Model<List> &model, int32_t m, Get get)
{
    const std::size_t size = List::recordSize;
    for (;;) {
        std::array<int32_t, 12> out;
        out.fill(-7);
        const int32_t before = model.cursor;
        const bool ok = get(m, out);
        const int32_t error = vordek::lastError();
        if (!ok) {
            CHECK(list.cursor == before);
            if (m != model.machineNumber)
                CHECK(error == 4);
            else
                CHECK(error == 6 && before >= model.count);
            return;
        }
        CHECK(m == model.machineNumber);
        CHECK(before < model.count);
        CHECK(error == 0);
        CHECK(h->selected == m);
        const uint8_t *r = model.bytes.data() + std::size_t(before) * size;
        CHECK(out[0] == m);
        CHECK(out[1] == int32_t(quorvil::codec::getU32(r + 4) >> 4));
        if constexpr (List::recordSize == SuperLogList::recordSize) {
            CHECK(out[2] == m && out[4] == m);
            CHECK(out[3] == int32_t(quorvil::codec::getU32(r + 8) >> 4));
            CHECK(out[5] == vordek::manipulationOf(quorvil::codec::getU32(r + 8)));
            CHECK(out[6] == -7); // backup number left as the caller set it
        } else {
            CHECK(out[2] == m);
            CHECK(out[3] == int32_t(quorvil::codec::getU32(r + 4) & 15u));
        }
        const uint32_t t = quorvil::codec::getU32(r);
        const std::size_t at = List::recordSize == SuperLogList::recordSize ? 7 : 4;
        CHECK(out[at] >= 2000 && out[at] <= 2136);
        CHECK(out[at + 1] >= 1 && out[at + 1] <= 12);
        CHECK(out[at + 2] >= 1 && out[at + 2] <= 31);
        CHECK(out[at + 3] == int32_t(t % 86400 / 3600));
        CHECK(out[at + 4] == int32_t(t % 3600 / 60));
        model.cursor = before + 1;
        CHECK(list.cursor == model.cursor);
    }
}

void walkGeneral(vordek::VORDEK &c, int32_t m)
{
    walk(vordek::sharedState().generalLog, h->general, m, [&](int32_t n, std::array<int32_t, 12> &o) {
        return c.GetAllGLogData(n, o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8]);
    });
}

void walkSuper(vordek::VORDEK &c, int32_t m)
{
    walk(vordek::sharedState().superLog, h->super, m, [&](int32_t n, std::array<int32_t, 12> &o) {
        return c.GetSuperLogData(n, o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8], o[9], o[10], o[11]);
    });
}

void run(vordek::VORDEK &c, uint8_t op)
{
    vordek::SharedState &s = vordek::sharedState();
    const int32_t m = kTerminals[(op >> 4) & 7];
    const bool bit = op & 0x80;
    h->general.deliveries.clear();
    h->super.deliveries.clear();
    switch (op & 15) {
    case 0:
    case 1: {
        c.setReadMark(bit);
        const bool all = (op & 15) == 1;
        const bool ok = all ? c.ReadAllGLogData(m) : c.ReadGeneralLogData(m);
        CHECK(h->super.deliveries.empty());
        checkRead(s.generalLog, h->general, m, all, ok);
        break;
    }
    case 2:
    case 3: {
        c.setReadMark(bit);
        const bool all = (op & 15) == 3;
        const bool ok = all ? c.ReadAllSLogData(m) : c.ReadSuperLogData(m);
        CHECK(h->general.deliveries.empty());
        checkRead(s.superLog, h->super, m, all, ok);
        break;
    }
    case 4:
    case 5:
    case 6: {
        const int kind = op & 15;
        const bool ok = kind == 4   ? c.EmptyGeneralLogData(m)
                        : kind == 5 ? c.EmptySuperLogData(m)
                                    : c.EnableDevice(m, bit);
        const int32_t error = vordek::lastError();
        if (ok)
            CHECK(error == 0);
        else
            CHECK(error == 2 || error == 3 || error == (kind == 4 ? -5 : 5));
        // Neither a clear nor a disable touches the lists in memory.
        CHECK(h->general.deliveries.empty() && h->super.deliveries.empty());
        CHECK(s.generalLog.count == h->general.count && s.generalLog.cursor == h->general.cursor);
        CHECK(s.superLog.count == h->super.count && s.superLog.cursor == h->super.cursor);
        break;
    }
    case 7:
        walkGeneral(c, m);
        walkGeneral(c, h->general.machineNumber);
        break;
    case 8:
        walkSuper(c, m);
        walkSuper(c, h->super.machineNumber);
        break;
    default: break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    static Harness harness;
    h = &harness;
    // The lists are process-wide and outlive one input; start every input from the same
    // empty lists so a crash reproduces from its input alone.
    vordek::SharedState &s = vordek::sharedState();
    s.generalLog.machineNumber = s.generalLog.cursor = s.generalLog.count = 0;
    s.superLog.machineNumber = s.superLog.cursor = s.superLog.count = 0;
    harness.general.machineNumber = harness.general.cursor = harness.general.count = 0;
    harness.super.machineNumber = harness.super.cursor = harness.super.count = 0;
    harness.in = Input{data, size, 0};
    harness.selected = 0;

    vordek::LinkCallsGuard guard(&kCalls);
    vordek::VORDEK control;
    while (!harness.in.empty())
        run(control, harness.in.byte());
    return 0;
}
