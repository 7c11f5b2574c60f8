#pragma once
// The link's password keys kept between runs, so a terminal's slow key is derived once per
// password and not once per process. The file sits in the data directory, sealed with a key
// drawn from the secret key; a missing, damaged or foreign file is ignored and the keys are
// derived again.
#include "talvor/result.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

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

    // For the readers of --jobs, which are processes of their own: this process's keys in
    // batches, each led by the key their digests are made with (HandedKeys takes them).
    std::vector<QByteArray> handOut() const;
    // Keys a reader derived, as HandedKeys::derivedSince gave them; kept by the next save().
    // False (nothing taken) for a batch of the wrong size.
    bool takeDerived(const QByteArray &entries);

private:
    QString path_;
    const SecretStore &secrets_;
    uint64_t derivationsAtLoad_ = 0;
    bool taken_ = false;
};

// A reader's side of the handed-out keys.
class HandedKeys {
public:
    HandedKeys() = default;
    HandedKeys(const HandedKeys &) = delete;
    HandedKeys &operator=(const HandedKeys &) = delete;
    ~HandedKeys();
    // One batch of LinkKeyFile::handOut into the link library; false for a malformed one.
    bool take(const QByteArray &batch);
    // The keys this process derived since the library had made `before` derivations, most
    // recent first, for LinkKeyFile::takeDerived; empty when none or nothing was handed out.
    QByteArray derivedSince(uint64_t before) const;

private:
    unsigned char digestKey_[32] = {};
    bool have_ = false;
};

// Entries in one handed-out batch; keeps it inside one pipe frame.
inline constexpr int handedKeysPerBatch = 800;

} // namespace talvor
