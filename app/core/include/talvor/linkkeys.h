#pragma once
// The link's password keys kept between runs, so a terminal's slow key is derived once per
// password and not once per process. The file sits in the data directory, sealed with a key
// drawn from the secret key; a missing, damaged or foreign file is ignored and the keys are
// derived again.
#include "talvor/result.h"

#include <QString>

#include <cstdint>

namespace talvor {

class SecretStore;

inline constexpr const char *linkKeysFileName = "linkkeys.bin";

class LinkKeyFile {
public:
    LinkKeyFile(const QString &dataDirectory, const SecretStore &secrets);
    // Hands the kept keys to the link library; false (and nothing taken) when the file is
    // missing, damaged or sealed under another secret key.
    bool load();
    // Writes the library's keys back when this process derived any since load(): a
    // temporary file (0600) beside it, synced and renamed over it.
    Result<> save();

    QString path() const { return path_; }

private:
    QString path_;
    const SecretStore &secrets_;
    uint64_t derivationsAtLoad_ = 0;
};

} // namespace talvor
