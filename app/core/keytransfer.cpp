/*
 * Copies the key that protects stored passwords between its own place and a file the user names,
 * in either direction. Both ways begin with readKey, which vets a file before its bytes are used,
 * and end with writeKey and syncDirectory, which push the key and its directory entry to disk.
 * Export creates a new file and refuses an existing one; import prepares a temporary file beside
 * the target, then puts it in place in one step.
 */
#include "talvor/keytransfer.h"

#include "talvor/fileio.h"
#include "talvor/systemerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace talvor {

namespace {

constexpr std::size_t keySize = crypto_secretbox_KEYBYTES;

// Wiped when it goes out of scope, whichever way the call ends.
struct KeyBytes {
    std::array<unsigned char, keySize> bytes{};
    KeyBytes() = default;
    KeyBytes(const KeyBytes &) = delete;
    KeyBytes &operator=(const KeyBytes &) = delete;
    ~KeyBytes() { sodium_memzero(bytes.data(), bytes.size()); }
    // Constant-time, so the duration does not tell how many leading bytes of two keys agree.
    bool operator==(const KeyBytes &other) const
    {
        return sodium_memcmp(bytes.data(), other.bytes.data(), bytes.size()) == 0;
    }
};

// Why a key file is not used; ENOENT is left to the caller, who knows what missing means.
// noFollow: a symbolic link at the name is refused (a file handed to us), where the key
// file's own place may be a link the user made.
Result<> readKey(const QString &path, bool noFollow, KeyBytes &key)
{
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking, so a pipe at the name is refused below instead of waited on.
    Fd fd(::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (noFollow ? O_NOFOLLOW : 0)));
    if (fd.get() < 0) {
        const int error = errno;
        if (noFollow && error == ELOOP)
            return Failure(
                QStringLiteral("Anahtar dosyası okunmadı: %1 bir sembolik bağlantı; dosyanın kendisini veriniz")
                    .arg(path),
                error);
        return Failure(QStringLiteral("Anahtar dosyası açılamadı (%1): %2").arg(path, systemErrorText(error)), error);
    }
    // Asked of the open descriptor, not the path, so type, mode and size describe the very file
    // read below, even if the name is swapped meanwhile.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return Failure(QStringLiteral("Anahtar dosyası geçersiz: %1 düz bir dosya değil").arg(path));
    // Mode 0600 passes, 0640 and 0604 do not: a key others can read is refused, not repaired.
    if (st.st_mode & (S_IRGRP | S_IROTH))
        return Failure(QStringLiteral("Anahtar dosyası başka kullanıcılar tarafından okunabiliyor, kullanılmadı: %1 "
                                      "(izinleri 600 yapınız)")
                           .arg(path));
    // The file is the raw key and nothing else, so a trailing newline or a cut-off copy already
    // shows as a wrong size.
    if (st.st_size != off_t(keySize))
        return Failure(QStringLiteral("Anahtar dosyası bozuk: %1 (%2 bayt olmalı, %3 bayt)")
                           .arg(path)
                           .arg(keySize)
                           .arg(qint64(st.st_size)));
    if (!readAll(fd.get(), key.bytes.data(), key.bytes.size()))
        return Failure(QStringLiteral("Anahtar dosyası okunamadı (%1): %2").arg(path, systemErrorText(errno)), errno);
    return Ok;
}

// True once the bytes are written and fsync has accepted them. On false the callers take the
// reason from errno before unlink or close can overwrite it.
bool writeKey(int fd, const KeyBytes &key)
{
    return writeAll(fd, key.bytes.data(), key.bytes.size()) && ::fsync(fd) == 0;
}

// The directory's entry of a renamed or linked file must survive a power cut too.
void syncDirectory(const QString &dir)
{
    const Fd dfd(::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Best effort: the file is already complete under its name, so a directory that cannot be
    // opened or synced does not fail the call.
    if (dfd)
        (void)::fsync(dfd.get());
}

} // namespace

Result<> exportKey(const QString &keyPath, const QString &file)
{
    if (sodium_init() < 0)
        return Failure(QStringLiteral("Şifreleme kitaplığı başlatılamadı."));
    KeyBytes key;
    if (Result<> read = readKey(keyPath, false, key); !read) {
        if (read.error().code == ENOENT)
            return Failure(
                QStringLiteral("Dışa aktarılacak anahtar yok: %1 bulunamadı (bu bilgisayar henüz parola korumadı)")
                    .arg(keyPath),
                ENOENT);
        return read;
    }
    const QByteArray native = QFile::encodeName(file);
    // O_EXCL makes the existence check and the creation one step: a file or link already at the
    // name, even a dangling link, gives EEXIST and is left untouched. The unlinks below therefore
    // clean up a file this call made.
    Fd fd(::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, privateFileMode));
    if (fd.get() < 0) {
        const int error = errno;
        if (error == EEXIST)
            return Failure(QStringLiteral("%1 zaten var; üzerine yazılmaz, başka bir dosya adı veriniz").arg(file),
                           error);
        return Failure(QStringLiteral("%1 oluşturulamadı: %2").arg(file, systemErrorText(error)), error);
    }
    if (!writeKey(fd.get(), key)) {
        const int error = errno;
        ::unlink(native.constData());
        return Failure(QStringLiteral("%1 yazılamadı: %2").arg(file, systemErrorText(error)), error);
    }
    // Delayed write errors (NFS, quota) surface at close.
    if (::close(fd.release()) != 0 && errno != EINTR) {
        const int error = errno;
        ::unlink(native.constData());
        return Failure(QStringLiteral("%1 yazılamadı: %2").arg(file, systemErrorText(error)), error);
    }
    syncDirectory(QFileInfo(file).absolutePath());
    return Ok;
}

Result<KeyImport> importKey(const QString &file, const QString &keyPath, bool force)
{
    if (sodium_init() < 0)
        return Failure(QStringLiteral("Şifreleme kitaplığı başlatılamadı."));
    KeyBytes incoming;
    if (Result<> read = readKey(file, true, incoming); !read)
        return Failure(read.error());

    const QByteArray target = QFile::encodeName(keyPath);
    struct stat st {};
    // lstat, not stat: a dangling link at the name counts as present, and so needs force like any
    // other occupant.
    const bool present = ::lstat(target.constData(), &st) == 0;
    if (!present && errno != ENOENT)
        return Failure(QStringLiteral("Anahtar dosyasına bakılamadı (%1): %2").arg(keyPath, systemErrorText(errno)),
                       errno);
    if (present) {
        KeyBytes current;
        // Compared before force is looked at, so importing the same key again changes nothing even
        // with --force. A current key that fails readKey's checks does not count as equal.
        const Result<> read = readKey(keyPath, false, current);
        if (read && current == incoming)
            return KeyImport::AlreadyThere;
        // An unreadable or damaged key may still be the one the stored passwords need.
        if (!force)
            return Failure(QStringLiteral("Bu bilgisayarda başka bir anahtar var (%1); değiştirilmedi. Bu anahtarla "
                                          "korunan parolalar yenisiyle açılmaz; yine de değiştirmek için --force "
                                          "veriniz")
                               .arg(keyPath));
    }

    const QString dir = QFileInfo(keyPath).absolutePath();
    // Only a directory made here is narrowed to 0700; an existing one keeps its mode.
    if (!QFileInfo::exists(dir)) {
        if (!QDir().mkpath(dir))
            return Failure(QStringLiteral("Anahtar dizini oluşturulamadı: %1").arg(dir));
        ::chmod(QFile::encodeName(dir).constData(), 0700);
    }
    // Beside the target because rename and link cannot cross file systems. Until one of them
    // succeeds, the target's name keeps what it had.
    QByteArray tmpl = target + ".XXXXXX";
    Fd fd(::mkstemp(tmpl.data())); // mode 0600
    if (fd.get() < 0)
        return Failure(QStringLiteral("Anahtar dosyası oluşturulamadı (%1): %2").arg(keyPath, systemErrorText(errno)),
                       errno);
    const bool written = writeKey(fd.get(), incoming);
    // Saved before close, which may set errno itself. The branch below takes over only when the
    // write had succeeded, so a failed write keeps its own reason.
    int writeError = errno;
    if (::close(fd.release()) != 0 && errno != EINTR && written) {
        writeError = errno;
        ::unlink(tmpl.constData());
        return Failure(QStringLiteral("Anahtar dosyası yazılamadı (%1): %2").arg(keyPath, systemErrorText(writeError)),
                       writeError);
    }
    if (!written) {
        ::unlink(tmpl.constData());
        return Failure(QStringLiteral("Anahtar dosyası yazılamadı (%1): %2").arg(keyPath, systemErrorText(writeError)),
                       writeError);
    }
    // Without force, link() so that a key made meanwhile (the first protected password of
    // another run) is never replaced; with it, rename() replaces in one step.
    const int rc =
        present ? ::rename(tmpl.constData(), target.constData()) : ::link(tmpl.constData(), target.constData());
    const int placeError = errno;
    // A successful rename has used up the temporary name. link leaves it as a second name for the
    // key, and a failed step leaves it too, so in both cases it is removed.
    if (!present || rc != 0)
        ::unlink(tmpl.constData());
    if (rc != 0) {
        if (placeError == EEXIST)
            return Failure(QStringLiteral("Bu arada başka bir anahtar oluşturuldu (%1); değiştirilmedi, komutu "
                                          "yeniden çalıştırınız")
                               .arg(keyPath),
                           placeError);
        return Failure(
            QStringLiteral("Anahtar dosyası yerine konamadı (%1): %2").arg(keyPath, systemErrorText(placeError)),
            placeError);
    }
    syncDirectory(dir);
    return present ? KeyImport::Replaced : KeyImport::Installed;
}

} // namespace talvor
