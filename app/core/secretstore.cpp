/*
 * Keeps one secret key in a file and uses it to encrypt text for storage, to read it back and to
 * derive further keys. open() creates the key file if it is missing, checks it, loads it and hands
 * out a const store. Stored values carry a prefix, by which reveal() tells encrypted text from
 * plain. protect() and reveal() must agree on the bytes inside the base64: the nonce first, then
 * the authentication tag and the ciphertext.
 */
#include "talvor/secretstore.h"

#include "talvor/fileio.h"
#include "talvor/systemerror.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvor {

namespace {

// Part of the stored format: with another prefix, values already encrypted would be taken for
// plain text.
const QString prefix = QStringLiteral("enc1:");

bool sodiumReady()
{
    // Runs once per process. sodium_init() returns 1 when the library was already initialised,
    // hence the test for >= 0.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Writes a fresh key next to the target and links it into place; link() never
// replaces an existing file, so a key created meanwhile by another process wins.
Result<> createKey(const QByteArray &path)
{
    // Made in the target's own directory, because a hard link cannot cross file systems. mkstemp()
    // writes the real name into this buffer, which the later steps use.
    QByteArray tmpl = path + ".XXXXXX";
    const int fd = ::mkstemp(tmpl.data()); // mode 0600
    if (fd < 0) {
        const int err = errno;
        return Failure(QStringLiteral("Anahtar dosyası oluşturulamadı (%1): %2")
                           .arg(QString::fromLocal8Bit(path), systemErrorText(err)),
                       err);
    }
    unsigned char key[crypto_secretbox_KEYBYTES];
    randombytes_buf(key, sizeof key);
    // Synced before it is linked, so the final name does not appear ahead of the key's bytes on
    // disk.
    const bool written = writeAll(fd, key, sizeof key) && ::fsync(fd) == 0;
    // Saved before the wipe and the close, which may change errno; it means something only when
    // written is false.
    const int writeErr = errno;
    sodium_memzero(key, sizeof key);
    ::close(fd);
    if (!written) {
        ::unlink(tmpl.constData());
        return Failure(QStringLiteral("Anahtar dosyası yazılamadı (%1): %2")
                           .arg(QString::fromLocal8Bit(path), systemErrorText(writeErr)),
                       writeErr);
    }
    if (Result<> placed = linkIntoPlace(tmpl, path); !placed)
        return Failure(QStringLiteral("Anahtar dosyası oluşturulamadı (%1): %2")
                           .arg(QString::fromLocal8Bit(path), systemErrorText(placed.error().code)),
                       placed.error().code);
    return Ok;
}

} // namespace

QString SecretStore::defaultKeyPath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored like an unset one, so the path does not depend on the
    // working directory.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/talvor/secret.key");
}

Result<std::shared_ptr<const SecretStore>> SecretStore::open(const QString &keyPath)
{
    if (!sodiumReady())
        return Failure(QStringLiteral("Şifreleme kitaplığı başlatılamadı."));
    const QString dir = QFileInfo(keyPath).absolutePath();
    if (!QDir().mkpath(dir))
        return Failure(QStringLiteral("Anahtar dizini oluşturulamadı: %1").arg(dir));
    ::chmod(QFile::encodeName(dir).constData(), 0700); // best effort; the file mode is what counts

    const QByteArray path = QFile::encodeName(keyPath);
    // Non-blocking, so a pipe put at the key's place is refused below instead of waiting.
    int opened = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // Only a missing file leads to a new key. Any other error is reported, since values encrypted
    // with the existing key could not be read with a fresh one.
    if (opened < 0 && errno == ENOENT) {
        if (Result<> created = createKey(path); !created)
            return Failure(created.error());
        // The key is read from the file even when it was just created, so that the one another
        // process placed first is used.
        opened = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    }
    if (opened < 0) {
        const int err = errno;
        return Failure(QStringLiteral("Anahtar dosyası açılamadı (%1): %2").arg(keyPath, systemErrorText(err)), err);
    }
    const Fd fd(opened);
    // Asked of the open descriptor, not the path, so the file checked is the file read.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return Failure(QStringLiteral("Anahtar dosyası geçersiz: %1").arg(keyPath));
    // Mode 0640 or 0604 is refused, 0600 is accepted.
    if (st.st_mode & (S_IRGRP | S_IROTH))
        return Failure(QStringLiteral("Anahtar dosyası başka kullanıcılar tarafından okunabiliyor, "
                                      "kullanılmadı: %1 (izinleri 600 yapınız)")
                           .arg(keyPath));
    if (st.st_size != static_cast<off_t>(crypto_secretbox_KEYBYTES))
        return Failure(QStringLiteral("Anahtar dosyası bozuk: %1").arg(keyPath));
    // Created before the read so that the key lands directly in key_, and the destructor wipes it
    // if the read fails halfway.
    std::shared_ptr<SecretStore> store(new SecretStore);
    if (!readAll(fd.get(), store->key_.data(), store->key_.size()))
        return Failure(QStringLiteral("Anahtar dosyası okunamadı: %1").arg(keyPath));
    return std::shared_ptr<const SecretStore>(std::move(store));
}

SecretStore::~SecretStore() { sodium_memzero(key_.data(), key_.size()); }

bool SecretStore::isProtected(const QString &stored) { return stored.startsWith(prefix); }

QString SecretStore::protect(const QString &plain) const
{
    // Empty text stays empty and is not encrypted; reveal() has a matching early return.
    if (plain.isEmpty())
        return QString();
    const QByteArray message = plain.toUtf8();
    // 24 bytes of nonce and 16 of tag precede the text: four characters of ASCII make 44 bytes, 60
    // in base64 and 65 with the prefix.
    QByteArray box(int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + message.size(), '\0');
    auto *out = reinterpret_cast<unsigned char *>(box.data());
    // A new nonce for every call: it must not repeat under one key, and it makes equal texts
    // encrypt differently.
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(message.constData()),
                          static_cast<unsigned long long>(message.size()), out, key_.data());
    return prefix + QString::fromLatin1(box.toBase64());
}

RevealedValue SecretStore::reveal(const QString &stored) const
{
    RevealedValue result;
    if (stored.isEmpty())
        return result;
    if (!isProtected(stored)) {
        // Text without the prefix is passed through as it is and flagged, so the caller can tell
        // that it was stored unencrypted.
        result.value = stored;
        result.wasPlain = true;
        return result;
    }
    const auto decoded =
        QByteArray::fromBase64Encoding(stored.mid(prefix.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    constexpr qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Anything shorter than nonce and tag, 40 bytes, would give the plain buffer below a negative
    // size. Exactly 40 is allowed and decrypts to empty text.
    if (!decoded || decoded.decoded.size() < overhead) {
        result.damaged = true;
        return result;
    }
    const QByteArray &box = decoded.decoded;
    const auto *in = reinterpret_cast<const unsigned char *>(box.constData());
    QByteArray plain(box.size() - overhead, '\0');
    // Fails if the bytes were altered or were encrypted with another key; the value then stays
    // unset and only damaged is reported.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), in + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(box.size() - crypto_secretbox_NONCEBYTES), in,
                                   key_.data())
        != 0) {
        result.damaged = true;
        return result;
    }
    result.value = QString::fromUtf8(plain);
    sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
    return result;
}

// The same id and context always give the same key, so each purpose needs its own pair. The array
// type holds the context to eight characters and the terminating zero.
std::array<unsigned char, 32> SecretStore::subkey(uint64_t id, const char (&context)[9]) const
{
    static_assert(crypto_kdf_KEYBYTES == 32 && crypto_kdf_CONTEXTBYTES == 8);
    std::array<unsigned char, 32> out{};
    crypto_kdf_derive_from_key(out.data(), out.size(), id, context, key_.data());
    return out;
}

} // namespace talvor
