#pragma once
// The protected form of the SIFRE columns: crypto_secretbox with a per-user key file.
// Stored text is "enc1:" + base64(nonce || ciphertext), so a plain legacy value (digits)
// stays distinguishable and is read unchanged.
#include "talvor/result.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace talvor {

struct RevealedValue {
    std::optional<QString> value; // absent for Null/empty and for damaged values
    bool damaged = false;         // protected, but could not be decrypted
    bool wasPlain = false;        // a legacy plain value, to be protected on the next write
};

class SecretStore {
public:
    // $XDG_CONFIG_HOME/talvor/secret.key, falling back to ~/.config.
    static QString defaultKeyPath();

    // Loads the key, creating it once (atomically, mode 0600) when missing. Refuses a key
    // that group or others can read.
    static Result<std::shared_ptr<const SecretStore>> open(const QString &keyPath);

    ~SecretStore();
    SecretStore(const SecretStore &) = delete;
    SecretStore &operator=(const SecretStore &) = delete;

    static bool isProtected(const QString &stored);

    // An empty plain text stays empty: there is nothing to protect.
    QString protect(const QString &plain) const;
    RevealedValue reveal(const QString &stored) const;

    // A key of its own for another use of the secret (libsodium's crypto_kdf): the secret
    // itself never leaves this object. context is exactly 8 characters.
    std::array<unsigned char, 32> subkey(uint64_t id, const char (&context)[9]) const;

private:
    SecretStore() = default;
    std::array<unsigned char, 32> key_{};
};

} // namespace talvor
