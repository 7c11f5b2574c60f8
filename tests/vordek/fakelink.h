#pragma once
// A scripted stand-in for the twelve link calls. A test lists the calls it expects, in
// order, with the results and data each one hands back; the fake checks every call that
// arrives against the next expected one and records any difference. Constructing it
// installs it as the process's link table; destroying it restores the previous table
// (or the enclosing fake).
//
//     FakeLink link;
//     link.select(1).command(281).reply(1);
//     EXPECT_TRUE(control.EmptySuperLogData(1));
//     EXPECT_TRUE(link.verify()) << link.report();
#include "vordek/linkcalls.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vordek::test {

enum class Call {
    OpenSerial,
    OpenNetwork,
    OpenUsb,
    Close,
    SelectMachine,
    SendCommand,
    ReadReply,
    SendData,
    ReadData,
    SendDataEx,
    ReadDataEx,
    PowerOnAll,
};

struct Step {
    Call call = Call::Close;
    // Expected arguments: port/baud, ip/port/password, terminal, command/param1/param2.
    int64_t a = 0, b = 0, c = 0;
    int32_t result = 1;
    // ReadReply: what is written; whether the value pointer must be null.
    uint16_t status = 1;
    int32_t value = 0;
    bool valueNull = false;
    // ReadData(Ex): the bytes handed back (the expected length is their count unless
    // `length` is set); SendData(Ex): the bytes that must be sent.
    std::vector<uint8_t> data;
    int32_t length = -1;
};

class FakeLink {
public:
    FakeLink();
    ~FakeLink();
    FakeLink(const FakeLink &) = delete;
    FakeLink &operator=(const FakeLink &) = delete;

    FakeLink &openSerial(int32_t port, int32_t baud, int32_t result = 1);
    FakeLink &openNetwork(uint32_t ip, uint16_t port, int32_t password, int32_t result = 1);
    FakeLink &openUsb(int32_t result = 1);
    FakeLink &close();
    FakeLink &select(int32_t machine);
    FakeLink &command(int32_t code, int32_t p1 = 0, int32_t p2 = 0, int32_t result = 1);
    FakeLink &reply(uint16_t status, int32_t value = 0, int32_t result = 1);
    FakeLink &replyWithoutValue(uint16_t status, int32_t result = 1);
    FakeLink &readData(std::vector<uint8_t> bytes, int32_t result = 1);
    FakeLink &readDataEx(std::vector<uint8_t> bytes, int32_t result = 1);
    // A read of `length` bytes that the link reports as failed.
    FakeLink &readDataFails(int32_t length);
    FakeLink &readDataExFails(int32_t length);
    FakeLink &sendData(std::vector<uint8_t> bytes, int32_t result = 1);
    FakeLink &sendDataEx(std::vector<uint8_t> bytes, int32_t result = 1);
    FakeLink &powerOnAll();

    // Every expected call arrived, in order, and nothing else.
    bool verify() const;
    // The differences and the calls as they arrived, for a failure message.
    std::string report() const;
    // Calls that arrived so far, as text ("SendCommand(263, 1, 5)").
    const std::vector<std::string> &calls() const { return calls_; }
    void clear();

    // Internal: the C entry points forward here.
    const Step *next(Call call, int64_t a, int64_t b, int64_t c, const std::string &text);
    void mismatch(const std::string &what);

private:
    FakeLink &push(Step s);

    std::vector<Step> script_;
    std::size_t pos_ = 0;
    std::vector<std::string> calls_;
    std::vector<std::string> problems_;
    FakeLink *previous_; // a fake nested in another hands the calls back on exit
    LinkCallsGuard guard_;
};

// Little-endian words as bytes, for scripted data blocks.
std::vector<uint8_t> words(std::initializer_list<uint32_t> values);

} // namespace vordek::test
