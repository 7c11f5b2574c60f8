#ifndef QUORVIL_LINK_H
#define QUORVIL_LINK_H
// One open link: a TCP socket or a tty, with the framing above it.
#include "quorvil_codec/codec.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorvil {

struct Timeouts {
    int connectMs = 3000;
    int ioMs = 5000;
    static Timeouts fromEnvironment();
};

class Link {
public:
    static std::unique_ptr<Link> openTcp(uint32_t ipAddress, uint16_t port, int32_t password);
    static std::unique_ptr<Link> openTty(const std::string &path, int32_t baudRate, int32_t password);
    ~Link();
    Link(const Link &) = delete;
    Link &operator=(const Link &) = delete;

    bool sendCommand(int32_t machine, const codec::Command &command);
    bool sendData(int32_t machine, const uint8_t *data, std::size_t length, bool ex);
    bool sendPowerOn(int32_t machine); // machine: where the hello goes, should this be the first exchange
    bool readReply(int32_t machine, codec::Reply &reply);
    bool readData(int32_t machine, uint8_t *buffer, std::size_t length);
    bool readDataEx(int32_t machine, uint8_t *buffer, std::size_t length);
    // The terminal answered the handshake that another host holds its link.
    bool busy() const { return busy_; }

private:
    Link(int fd, bool socket, int32_t baudRate, int32_t password, Timeouts timeouts);
    // Starts one of the twelve calls: everything it waits for shares one deadline, the
    // time-out setting plus, on a serial line, the time its bytes need at the line's rate.
    void beginCall(std::size_t bytes);
    // The first exchange of a link: hello out, the terminal's greeting in, the link key.
    bool ensureLinked(int32_t machine);
    bool readGreeting(codec::Greeting &greeting);
    bool writeAll(const uint8_t *data, std::size_t length);
    bool fill();
    // Next frame that answers the current command; false on time-out, a closed
    // link, a frame the codec refuses or one that is not the authentic next one.
    bool nextFrame(int32_t machine, codec::Parsed &out);
    bool nextSeq(uint32_t &seq);
    bool sendFrames(); // tx_ as built

    enum class Answer { Unknown, Tagged, Refusal };

    int fd_;
    bool socket_;
    int32_t baudRate_; // 0 on a socket
    int32_t password_;
    Timeouts timeouts_;
    std::chrono::steady_clock::time_point deadline_;
    bool linked_ = false;
    bool broken_ = false; // the greeting never came: every call fails until the next open
    bool busy_ = false;   // ... because the terminal said it serves another host
    codec::Nonce hostNonce_{};
    codec::Key key_{};
    uint32_t seq_ = 0;
    uint32_t commandSeq_ = 0;
    uint32_t nextIndex_ = 0; // place of the next frame in the current answer
    Answer answer_ = Answer::Unknown;
    std::vector<uint8_t> rx_;
    std::size_t rxStart_ = 0;
    std::size_t rxEnd_ = 0;
    bool damaged_ = false; // the front of the buffer is what is left of a damaged frame
    std::vector<uint8_t> tx_;
};

} // namespace quorvil

#endif
