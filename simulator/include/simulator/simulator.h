#ifndef SIMULATOR_SIMULATOR_H
#define SIMULATOR_SIMULATOR_H
// A simulated terminal serving the link protocol on a loopback TCP port and,
// on request, a pseudo-terminal. The server runs on its own thread.
#include "simulator/fault.h"
#include "simulator/state.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace talvor::sim {

// A name bitmap as the terminal received it, for what its display would show.
struct DisplayedName {
    bool company = false;
    uint32_t enrollNumber = 0; // of a user name
    QString name;
    QByteArray bitmap; // band 0, then band 1; 6 columns per field byte
};

struct Config {
    State state;
    std::string listenAddress = "127.0.0.1";
    uint16_t port = 0; // 0 picks a free port
    bool listen = true;
    bool pty = false;
    uint32_t chunk = 1000; // records per log chunk
    std::vector<Fault> faults;
    // Written once changes have come and their link closes or goes quiet (no frame for
    // saveQuietMs), and by stop(): a send of thousands of rows is not thousands of saves.
    QString saveStatePath;
    uint32_t saveQuietMs = 250;
    uint32_t punchEveryMs = 0; // a generated record every MS while enabled (0: none)
    // A network link that stays silent this long is closed, so a host that went away
    // cannot keep the terminal from others (it serves one network link at a time). Well
    // above the host's wait for one frame and its pauses between the calls of one
    // operation, such as writing a long log to its files. 0: never.
    uint32_t idleTimeoutMs = 60000;
    // Called (on the server thread) with every name bitmap received; talvor-sim's
    // --display-dir writes each as a picture.
    std::function<void(const DisplayedName &)> display;
};

struct CommandRecord {
    int32_t code = 0; // 0 for a power-on frame
    int32_t param1 = 0;
    int32_t param2 = 0;
    bool authenticated = false;
    bool operator==(const CommandRecord &) const = default;
};

struct Snapshot {
    State state;
    std::vector<CommandRecord> history;
};

class Simulator {
public:
    explicit Simulator(Config config);
    ~Simulator(); // stops
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    bool start(QString *error = nullptr);
    void stop();
    uint16_t port() const;
    std::string ptyPath() const;
    Snapshot snapshot() const;
    bool saveState(QString *error = nullptr) const; // true at once without saveStatePath
    // Waits (at most timeoutMs) until every change answered so far is in the saved state:
    // for a reader whose link stays open. True at once without saveStatePath.
    bool waitUntilSaved(int timeoutMs = 5000) const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace talvor::sim

#endif
