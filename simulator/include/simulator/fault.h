#ifndef SIMULATOR_FAULT_H
#define SIMULATOR_FAULT_H
#include <QString>

#include <cstdint>
#include <optional>

namespace talvor::sim {

struct Fault {
    enum class Type {
        Refuse,        // refuse:CODE      answer that command code with status 0
        DropAfter,     // drop-after:N     close the link after sending its Nth frame
        Delay,         // delay:MS         wait MS milliseconds before every frame sent
        Corrupt,       // corrupt:N        damage the Nth frame sent on a link
        AnnounceExtra, // announce-extra:M log reads announce M records more than they send
        AnnounceTotal, // announce-total:T general log reads announce and send T records
        ZeroChunk,     // zero-chunk       first general log chunk holds 0 records
        BigChunk,      // big-chunk:E      last general log chunk holds E records more than remain
    };
    Type type = Type::Refuse;
    int64_t value = 0;
};

std::optional<Fault> parseFault(const QString &spec, QString *error = nullptr);
extern const char kFaultHelp[];

} // namespace talvor::sim

#endif
