#ifndef SIMULATOR_STATE_H
#define SIMULATOR_STATE_H
// What the simulated terminal keeps, and its JSON form.
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace talvor::sim {

struct GeneralRecord {
    uint32_t time = 0;
    uint32_t enrollNumber = 0; // 28 bits
    uint32_t verifyMode = 0;   // 4 bits
    bool operator==(const GeneralRecord &) const = default;
};

struct SuperRecord {
    uint32_t time = 0;
    uint32_t managerNumber = 0; // 28 bits
    uint32_t userNumber = 0;    // 28 bits
    uint32_t manipulation = 0;  // raw 4-bit index
    bool operator==(const SuperRecord &) const = default;
};

using Salt = std::array<uint8_t, 16>;

struct State {
    int32_t machineNumber = 1;
    int32_t password = 0;
    std::optional<Salt> salt;      // absent: the simulator picks one and keeps it
    std::optional<uint32_t> clock; // absent: follows the host clock
    bool enabled = true;
    uint32_t generalReadMark = 0; // records before it have been fetched
    uint32_t superReadMark = 0;
    uint32_t punched = 0; // records added by live punches (--punch-every)
    std::vector<GeneralRecord> generalLog;
    std::vector<SuperRecord> superLog;
};

// Reads a state; on failure returns false with a one-line Turkish message.
bool stateFromJson(const QByteArray &json, State &state, QString &error);
QByteArray stateToJson(const State &state);
// Appends `count` generated attendance records after the last one.
void generateLogs(State &state, uint32_t count);

} // namespace talvor::sim

#endif
