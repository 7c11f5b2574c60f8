#ifndef QUORVIL_LINK_H
#define QUORVIL_LINK_H
// One open link: a TCP socket or a tty, with the framing above it.
#include "quorvil_codec/codec.h"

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
    bool sendPowerOn();
    bool readReply(int32_t machine, codec::Reply &reply);
    bool readData(int32_t machine, uint8_t *buffer, std::size_t length);
    bool readDataEx(int32_t machine, uint8_t *buffer, std::size_t length);

private:
    Link(int fd, bool socket, int32_t password, Timeouts timeouts);
    bool writeAll(const uint8_t *data, std::size_t length);
    bool fill();
    // Next frame that answers the current command; false on time-out, a closed
    // link or a frame the codec refuses.
    bool nextFrame(int32_t machine, codec::Parsed &out);
    uint32_t nextSeq();

    int fd_;
    bool socket_;
    codec::Key key_;
    Timeouts timeouts_;
    uint32_t session_ = 0;
    uint32_t seq_ = 0;
    uint32_t commandSeq_ = 0;
    std::vector<uint8_t> rx_;
    std::size_t rxStart_ = 0;
    std::size_t rxEnd_ = 0;
    bool damaged_ = false; // the front of the buffer is what is left of a damaged frame
    std::vector<uint8_t> tx_;
};

} // namespace quorvil

#endif
