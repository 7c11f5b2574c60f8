/*
 * Replaces the device link with a script, so protocol code can be tested without a device. A test
 * pushes the calls it expects, in order; the functions in kFake pass each real call through
 * expect() to next() on the active FakeLink, which compares it with the current step. A match
 * hands back the step, whose result and bytes the function then returns to the code under test; a
 * mismatch is recorded and the function returns 0. Nothing is thrown, so a test has to ask
 * verify() at the end and can print report() when it fails.
 */
#include "fakelink.h"

#include <cstring>
#include <sstream>

namespace vordek::test {

namespace {

// The call table holds plain functions with no object argument, so they find their script through
// this pointer. It is null while no FakeLink exists.
FakeLink *active = nullptr;

// These names appear in the call log and in the problem texts. A value outside the enumeration
// gives "?".
const char *nameOf(Call c)
{
    switch (c) {
    case Call::OpenSerial: return "OpenSerial";
    case Call::OpenNetwork: return "OpenNetwork";
    case Call::OpenUsb: return "OpenUsb";
    case Call::Close: return "Close";
    case Call::SelectMachine: return "SelectMachine";
    case Call::SendCommand: return "SendCommand";
    case Call::ReadReply: return "ReadReply";
    case Call::SendData: return "SendData";
    case Call::ReadData: return "ReadData";
    case Call::SendDataEx: return "SendDataEx";
    case Call::ReadDataEx: return "ReadDataEx";
    case Call::PowerOnAll: return "PowerOnAll";
    }
    return "?";
}

// Writes a call the way it is logged, for example "SelectMachine(1)" or "SendCommand(5, 0, 0)".
std::string text(Call c, std::initializer_list<int64_t> args)
{
    std::ostringstream s;
    s << nameOf(c) << '(';
    bool first = true;
    for (int64_t a : args) {
        if (!first)
            s << ", ";
        s << a;
        first = false;
    }
    s << ')';
    return s.str();
}

// Prints only the arguments the call really has, so an expected step and the actual call look
// alike in a message. For the data calls, a holds the length.
std::string stepText(const Step &s)
{
    switch (s.call) {
    case Call::OpenSerial: return text(s.call, {s.a, s.b});
    case Call::OpenNetwork: return text(s.call, {s.a, s.b, s.c});
    case Call::SelectMachine: return text(s.call, {s.a});
    case Call::SendCommand: return text(s.call, {s.a, s.b, s.c});
    case Call::SendData:
    case Call::SendDataEx:
    case Call::ReadData:
    case Call::ReadDataEx: return text(s.call, {s.a});
    default: return text(s.call, {});
    }
}

// Pads the arguments to the three that next() compares, so at most three may be passed. Null means
// that no fake is active or the call did not match, and the callers turn that into a result of 0.
const Step *expect(Call call, std::initializer_list<int64_t> args)
{
    if (!active)
        return nullptr;
    int64_t v[3] = {0, 0, 0};
    std::size_t i = 0;
    for (int64_t a : args)
        v[i++] = a;
    return active->next(call, v[0], v[1], v[2], text(call, args));
}

int32_t cOpenSerial(int32_t port, int32_t baud)
{
    const Step *s = expect(Call::OpenSerial, {port, baud});
    return s ? s->result : 0;
}
int32_t cOpenNetwork(uint32_t ip, uint16_t port, int32_t password)
{
    const Step *s = expect(Call::OpenNetwork, {ip, port, password});
    return s ? s->result : 0;
}
int32_t cOpenUsb()
{
    const Step *s = expect(Call::OpenUsb, {});
    return s ? s->result : 0;
}
void cClose() { expect(Call::Close, {}); }
void cSelect(int32_t m) { expect(Call::SelectMachine, {m}); }
void cPowerOnAll() { expect(Call::PowerOnAll, {}); }
int32_t cCommand(int32_t code, int32_t p1, int32_t p2)
{
    const Step *s = expect(Call::SendCommand, {code, p1, p2});
    return s ? s->result : 0;
}
int32_t cReadReply(uint16_t *status, int32_t *value)
{
    const Step *s = expect(Call::ReadReply, {});
    if (!s)
        return 0;
    // Whether the caller passes a value pointer is part of the expectation, and both directions
    // are checked. A difference is recorded, but the scripted reply is still given, so the test
    // can run on. active cannot be null here, because s came from it.
    if (s->valueNull != (value == nullptr))
        active->mismatch(s->valueNull ? "ReadReply: value pointer should be null" : "ReadReply: value pointer is null");
    // On any other result the output variables stay untouched, so code that reads them after a
    // failure sees its own old values.
    if (s->result == 1) {
        if (status)
            *status = s->status;
        if (value)
            *value = s->value;
    }
    return s->result;
}
// next() has already compared the length; here the content is compared too. Differing bytes are
// recorded as a problem, yet the scripted result is still returned.
int32_t sendCall(Call call, const void *buffer, int32_t length)
{
    const Step *s = expect(call, {length});
    if (!s)
        return 0;
    // The sign is tested before the cast, because a negative length would become a huge unsigned
    // number. memcmp runs only when both sides have the same number of bytes.
    if (length >= 0 && static_cast<std::size_t>(length) == s->data.size() && length > 0
        && std::memcmp(buffer, s->data.data(), s->data.size()) != 0)
        active->mismatch(std::string(nameOf(call)) + ": sent bytes differ");
    return s->result;
}
int32_t readCall(Call call, void *buffer, int32_t length)
{
    const Step *s = expect(call, {length});
    if (!s)
        return 0;
    // Bytes are delivered only for a successful step whose data fills the requested length
    // exactly; otherwise the buffer is left as it was.
    if (s->result == 1 && length > 0 && static_cast<std::size_t>(length) == s->data.size())
        std::memcpy(buffer, s->data.data(), s->data.size());
    return s->result;
}
int32_t cSendData(const void *b, int32_t n) { return sendCall(Call::SendData, b, n); }
int32_t cSendDataEx(const void *b, int32_t n) { return sendCall(Call::SendDataEx, b, n); }
int32_t cReadData(void *b, int32_t n) { return readCall(Call::ReadData, b, n); }
int32_t cReadDataEx(void *b, int32_t n) { return readCall(Call::ReadDataEx, b, n); }

// The entries are matched to the members of LinkCalls by position. Several have the same
// signature, such as cSendData and cSendDataEx, so swapping them would still compile.
const LinkCalls kFake = {
    cOpenSerial, cOpenNetwork, cOpenUsb,  cClose,      cSelect,     cCommand,
    cReadReply,  cSendData,    cReadData, cSendDataEx, cReadDataEx, cPowerOnAll,
};

} // namespace

// Remembers the fake that was active before, so fakes can be nested like a stack. They must be
// destroyed in the reverse order of creation for the pointer to come back right.
FakeLink::FakeLink()
    : previous_(active),
      guard_(&kFake)
{
    active = this;
}

FakeLink::~FakeLink() { active = previous_; }

FakeLink &FakeLink::push(Step s)
{
    // A negative length on a data call means "as long as the data". Eight bytes given to
    // readData() arrive with -1 and get length 8.
    if (s.length < 0
        && (s.call == Call::ReadData || s.call == Call::ReadDataEx || s.call == Call::SendData
            || s.call == Call::SendDataEx))
        s.length = static_cast<int32_t>(s.data.size());
    // next() compares a, so the length is copied there. readDataFails(1024) has no bytes but still
    // expects a request for 1024.
    if (s.length >= 0)
        s.a = s.length;
    script_.push_back(std::move(s));
    return *this;
}

namespace {
// The default result is 1, the value the read functions above treat as success.
Step step(Call call, int64_t a = 0, int64_t b = 0, int64_t c = 0, int32_t result = 1)
{
    Step s;
    s.call = call;
    s.a = a;
    s.b = b;
    s.c = c;
    s.result = result;
    return s;
}
// The default length of -1 leaves it to push() to take the size from the bytes.
Step block(Call call, std::vector<uint8_t> bytes, int32_t result, int32_t length = -1)
{
    Step s = step(call, 0, 0, 0, result);
    s.data = std::move(bytes);
    s.length = length;
    return s;
}
// valueNull says whether the caller is expected to pass a null value pointer.
Step replyStep(uint16_t status, int32_t value, int32_t result, bool valueNull)
{
    Step s = step(Call::ReadReply, 0, 0, 0, result);
    s.status = status;
    s.value = value;
    s.valueNull = valueNull;
    return s;
}
} // namespace

// Like the other script functions, returns the fake itself, so a whole conversation can be written
// as one chain.
FakeLink &FakeLink::openSerial(int32_t port, int32_t baud, int32_t result)
{
    return push(step(Call::OpenSerial, port, baud, 0, result));
}
FakeLink &FakeLink::openNetwork(uint32_t ip, uint16_t port, int32_t password, int32_t result)
{
    return push(step(Call::OpenNetwork, ip, port, password, result));
}
FakeLink &FakeLink::openUsb(int32_t result) { return push(step(Call::OpenUsb, 0, 0, 0, result)); }
FakeLink &FakeLink::close() { return push(step(Call::Close)); }
FakeLink &FakeLink::select(int32_t machine) { return push(step(Call::SelectMachine, machine)); }
FakeLink &FakeLink::command(int32_t code, int32_t p1, int32_t p2, int32_t result)
{
    return push(step(Call::SendCommand, code, p1, p2, result));
}
FakeLink &FakeLink::reply(uint16_t status, int32_t value, int32_t result)
{
    return push(replyStep(status, value, result, false));
}
// For callers that want only the status: a non-null value pointer is then reported as a mismatch.
FakeLink &FakeLink::replyWithoutValue(uint16_t status, int32_t result)
{
    return push(replyStep(status, 0, result, true));
}
FakeLink &FakeLink::readData(std::vector<uint8_t> bytes, int32_t result)
{
    return push(block(Call::ReadData, std::move(bytes), result));
}
FakeLink &FakeLink::readDataEx(std::vector<uint8_t> bytes, int32_t result)
{
    return push(block(Call::ReadDataEx, std::move(bytes), result));
}
// The length must be stated, because a failing read has no bytes to take it from.
FakeLink &FakeLink::readDataFails(int32_t length) { return push(block(Call::ReadData, {}, 0, length)); }
FakeLink &FakeLink::readDataExFails(int32_t length) { return push(block(Call::ReadDataEx, {}, 0, length)); }
FakeLink &FakeLink::sendData(std::vector<uint8_t> bytes, int32_t result)
{
    return push(block(Call::SendData, std::move(bytes), result));
}
FakeLink &FakeLink::sendDataEx(std::vector<uint8_t> bytes, int32_t result)
{
    return push(block(Call::SendDataEx, std::move(bytes), result));
}
FakeLink &FakeLink::powerOnAll() { return push(step(Call::PowerOnAll)); }

// The call is logged before it is judged, so unexpected calls show up in the report as well. The
// returned pointer refers into the script and must not be used after clear().
const Step *FakeLink::next(Call call, int64_t a, int64_t b, int64_t c, const std::string &t)
{
    calls_.push_back(t);
    if (pos_ >= script_.size()) {
        mismatch("unexpected call " + t);
        return nullptr;
    }
    const Step &s = script_[pos_];
    bool same = s.call == call;
    if (same) {
        switch (call) {
        case Call::OpenSerial: same = s.a == a && s.b == b; break;
        case Call::OpenNetwork:
        case Call::SendCommand: same = s.a == a && s.b == b && s.c == c; break;
        case Call::SelectMachine:
        case Call::SendData:
        case Call::SendDataEx:
        case Call::ReadData:
        case Call::ReadDataEx: same = s.a == a; break;
        // Calls without arguments match by kind alone.
        default: break;
        }
    }
    if (!same) {
        // The step is not used up, so the next call is compared with it again: one stray call in
        // front of a correct sequence gives one problem and not a whole chain of them. The number
        // counts from 1, since this call is already in the log.
        mismatch("call " + std::to_string(calls_.size()) + ": expected " + stepText(s) + ", got " + t);
        return nullptr;
    }
    ++pos_;
    return &s;
}

// Only collects the text; the test fails when it checks verify().
void FakeLink::mismatch(const std::string &what) { problems_.push_back(what); }

// Both parts are needed: a script that was not played to its end has no recorded problem, but
// calls are missing.
bool FakeLink::verify() const { return problems_.empty() && pos_ == script_.size(); }

std::string FakeLink::report() const
{
    std::ostringstream s;
    for (const auto &p : problems_)
        s << "  " << p << '\n';
    // Names just the first step still waiting, which is where the code under test stopped or went
    // another way.
    if (pos_ < script_.size())
        s << "  missing from call " << calls_.size() + 1 << ": " << stepText(script_[pos_]) << '\n';
    s << "calls:";
    for (const auto &c : calls_)
        s << ' ' << c;
    return s.str();
}

// Lets one fake be used for several scripts in a row. It stays the active one.
void FakeLink::clear()
{
    script_.clear();
    pos_ = 0;
    calls_.clear();
    problems_.clear();
}

// Writes each value as four bytes, lowest first, whatever the byte order of the machine:
// 0x12345678 becomes 78 56 34 12, and three values give 12 bytes.
std::vector<uint8_t> words(std::initializer_list<uint32_t> values)
{
    std::vector<uint8_t> out;
    out.reserve(values.size() * 4);
    for (uint32_t v : values)
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    return out;
}

} // namespace vordek::test
