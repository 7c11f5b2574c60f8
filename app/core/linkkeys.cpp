/*
 * Keeps the key entries of the quorvil library in one sealed file between runs and exchanges them
 * with readers in batches. load() imports the file's entries into the library, and save() exports
 * them again and replaces the file by a rename. handOut() builds the batches that
 * HandedKeys::take() imports on the reader's side; derivedSince() returns what the reader derived,
 * and takeDerived() brings that back and makes the next save() write. load() comes first, since it
 * records the derivation count that save() compares with.
 */
#include "talvor/linkkeys.h"

#include "quorvil/quorvil.h"
#include "quorvil_codec/bytes.h"
#include "talvor/fileio.h"
#include "talvor/secretstore.h"
#include "talvor/systemerror.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvor {

namespace {

// File: magic (8) | nonce (24) | crypto_secretbox of [count (u32 LE) | count entries].
constexpr char kMagic[8] = {'T', 'L', 'V', 'K', 'E', 'Y', 'S', '1'};
// Magic and nonce stand in front of the box in the clear: 8 + 24 = 32 bytes.
constexpr std::size_t kHead = sizeof kMagic + crypto_secretbox_NONCEBYTES;
constexpr std::size_t kEntry = QUORVIL_KEY_ENTRY_SIZE;
// The count and a full set of entries. load() sizes its buffer from this limit and refuses a
// longer file before reading it.
constexpr std::size_t kMaxPlain = 4 + kEntry * QUORVIL_KEY_LIMIT;
constexpr std::size_t kMaxFile = kHead + crypto_secretbox_MACBYTES + kMaxPlain;

// Separate keys for sealing the file and for the password digests inside it.
constexpr char kContext[9] = "linkkeys";

// Wiped when it goes out of scope: it holds password keys.
struct Secret {
    // The buffer has its final size from the start: growing it later could move the bytes and
    // leave an unwiped copy in freed memory.
    explicit Secret(std::size_t n)
        : bytes(n, 0)
    {}
    ~Secret() { sodium_memzero(bytes.data(), bytes.size()); }
    std::vector<unsigned char> bytes;
};

} // namespace

LinkKeyFile::LinkKeyFile(const QString &dataDirectory, const SecretStore &secrets)
    : path_(QDir(dataDirectory).filePath(QString::fromLatin1(linkKeysFileName))),
      secrets_(secrets)
{}

bool LinkKeyFile::load()
{
    // Taken before anything can fail, so that after an unreadable file, too, save() counts
    // derivations from this call on.
    derivationsAtLoad_ = QuorvilKeyDerivations();
    const QByteArray path = QFile::encodeName(path_);
    // O_NOFOLLOW refuses a symbolic link at the name, and O_NONBLOCK keeps the open from waiting
    // on a FIFO; S_ISREG below then turns away what is not a regular file.
    const Fd fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd)
        return false;
    struct stat st {};
    Secret file(kMaxFile);
    // The lower bound is a box that holds just the count, so the subtraction of the MAC size below
    // cannot wrap and getU32() has its four bytes.
    const bool read = ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)
                      && st.st_size >= off_t(kHead + crypto_secretbox_MACBYTES + 4) && st.st_size <= off_t(kMaxFile)
                      && readAll(fd.get(), file.bytes.data(), std::size_t(st.st_size));
    if (!read || std::memcmp(file.bytes.data(), kMagic, sizeof kMagic) != 0)
        return false;
    const std::size_t boxSize = std::size_t(st.st_size) - kHead;
    Secret plain(boxSize - crypto_secretbox_MACBYTES);
    std::array<unsigned char, 32> boxKey = secrets_.subkey(1, kContext);
    // The box is authenticated: with another key or a changed byte it does not open, and the count
    // is not looked at.
    const bool opened = crypto_secretbox_open_easy(plain.bytes.data(), file.bytes.data() + kHead, boxSize,
                                                   file.bytes.data() + sizeof kMagic, boxKey.data())
                        == 0;
    sodium_memzero(boxKey.data(), boxKey.size());
    if (!opened)
        return false;
    const uint32_t count = quorvil::codec::getU32(plain.bytes.data());
    // The count has to account for the whole plain text: three entries mean exactly 4 + 3 * kEntry
    // bytes.
    if (count > QUORVIL_KEY_LIMIT || plain.bytes.size() != 4 + std::size_t(count) * kEntry)
        return false;
    std::array<unsigned char, 32> digestKey = secrets_.subkey(2, kContext);
    const int32_t taken = QuorvilImportKeys(digestKey.data(), plain.bytes.data() + 4, int32_t(count));
    sodium_memzero(digestKey.data(), digestKey.size());
    return taken >= 0;
}

Result<> LinkKeyFile::save()
{
    // With nothing derived since the last load or save and nothing taken from a reader, there is
    // nothing new to write.
    if (QuorvilKeyDerivations() == derivationsAtLoad_ && !taken_)
        return Ok;
    Secret plain(kMaxPlain);
    std::array<unsigned char, 32> digestKey = secrets_.subkey(2, kContext);
    const int32_t count = QuorvilExportKeys(digestKey.data(), plain.bytes.data() + 4, QUORVIL_KEY_LIMIT);
    sodium_memzero(digestKey.data(), digestKey.size());
    if (count < 0)
        return Ok;
    quorvil::codec::putU32(plain.bytes.data(), uint32_t(count));
    const std::size_t plainSize = 4 + std::size_t(count) * kEntry;
    std::vector<unsigned char> file(kHead + crypto_secretbox_MACBYTES + plainSize);
    std::memcpy(file.data(), kMagic, sizeof kMagic);
    // The box key is the same at each save, so the nonce has to be a new one: two texts sealed
    // under one key and nonce would reveal their difference.
    randombytes_buf(file.data() + sizeof kMagic, crypto_secretbox_NONCEBYTES);
    std::array<unsigned char, 32> boxKey = secrets_.subkey(1, kContext);
    crypto_secretbox_easy(file.data() + kHead, plain.bytes.data(), plainSize, file.data() + sizeof kMagic,
                          boxKey.data());
    sodium_memzero(boxKey.data(), boxKey.size());

    const QByteArray path = QFile::encodeName(path_);
    // The temporary file is made beside the target because rename() works only within one file
    // system.
    QByteArray tmpl = path + ".XXXXXX";
    const int fd = ::mkstemp(tmpl.data()); // mode 0600
    auto failed = [this](int err) {
        return Failure(
            Error{QStringLiteral("Bağlantı anahtarları kaydedilemedi (%1): %2").arg(path_, systemErrorText(err)), err});
    };
    if (fd < 0)
        return failed(errno);
    // The data is flushed before the rename; otherwise a power cut could leave the final name on a
    // file whose contents had not reached the disk.
    const bool written = writeAll(fd, file.data(), file.size()) && ::fsync(fd) == 0;
    // Kept here because close() may change errno.
    const int err = errno;
    ::close(fd);
    // rename() replaces a link at the name instead of writing through it.
    if (!written || ::rename(tmpl.constData(), path.constData()) != 0) {
        const int e = written ? errno : err;
        ::unlink(tmpl.constData());
        return failed(e);
    }
    // From here on the file counts as current, and only later derivations or taken entries make
    // save() write again. A failed save leaves both marks, so the next call tries again.
    derivationsAtLoad_ = QuorvilKeyDerivations();
    taken_ = false;
    return Ok;
}

std::vector<QByteArray> LinkKeyFile::handOut() const
{
    std::vector<QByteArray> batches;
    Secret plain(kEntry * QUORVIL_KEY_LIMIT);
    std::array<unsigned char, 32> digestKey = secrets_.subkey(2, kContext);
    const int32_t count = QuorvilExportKeys(digestKey.data(), plain.bytes.data(), QUORVIL_KEY_LIMIT);
    // Even with no keys yet a reader needs the digest key to hand back what it derives.
    for (int32_t at = 0; at == 0 || at < count; at += handedKeysPerBatch) {
        // If a batch held 100 entries, 250 keys would go out as 100, 100 and 50. A count of zero
        // or below gives n = 0 and one batch with the digest key alone.
        const int32_t n = std::clamp(count - at, 0, handedKeysPerBatch);
        QByteArray batch(qsizetype(digestKey.size() + std::size_t(n) * kEntry), Qt::Uninitialized);
        std::memcpy(batch.data(), digestKey.data(), digestKey.size());
        if (n > 0)
            std::memcpy(batch.data() + digestKey.size(), plain.bytes.data() + std::size_t(at) * kEntry,
                        std::size_t(n) * kEntry);
        batches.push_back(std::move(batch));
    }
    sodium_memzero(digestKey.data(), digestKey.size());
    return batches;
}

bool LinkKeyFile::takeDerived(const QByteArray &entries)
{
    // Only whole entries, at least one and at most one batch of them, reach the import.
    if (entries.isEmpty() || entries.size() % qsizetype(kEntry) != 0
        || entries.size() > qsizetype(kEntry) * handedKeysPerBatch)
        return false;
    std::array<unsigned char, 32> digestKey = secrets_.subkey(2, kContext);
    const int32_t taken =
        QuorvilImportKeys(digestKey.data(), entries.constData(), int32_t(entries.size() / qsizetype(kEntry)));
    sodium_memzero(digestKey.data(), digestKey.size());
    // Stays set over later calls that bring nothing new, until save() has written the file.
    taken_ = taken_ || taken > 0;
    return taken >= 0;
}

HandedKeys::~HandedKeys() { sodium_memzero(digestKey_, sizeof digestKey_); }

bool HandedKeys::take(const QByteArray &batch)
{
    const qsizetype head = qsizetype(sizeof digestKey_);
    // A batch that is just the digest key is valid: the reader then starts without entries but can
    // still export its own.
    if (batch.size() < head || (batch.size() - head) % qsizetype(kEntry) != 0
        || batch.size() - head > qsizetype(kEntry) * handedKeysPerBatch)
        return false;
    const auto *p = reinterpret_cast<const unsigned char *>(batch.constData());
    if (have_ && sodium_memcmp(p, digestKey_, sizeof digestKey_) != 0)
        return false; // every batch of one hand-out has the same digest key
    std::memcpy(digestKey_, p, sizeof digestKey_);
    have_ = true;
    const int32_t count = int32_t((batch.size() - head) / qsizetype(kEntry));
    return count == 0 || QuorvilImportKeys(digestKey_, p + head, count) >= 0;
}

QByteArray HandedKeys::derivedSince(uint64_t before) const
{
    const uint64_t now = QuorvilKeyDerivations();
    if (!have_ || now <= before)
        return {};
    // The newest entries come first; those are the ones derived since.
    const int32_t wanted = int32_t(std::min<uint64_t>(now - before, handedKeysPerBatch));
    Secret plain(kEntry * std::size_t(wanted));
    const int32_t count = QuorvilExportKeys(digestKey_, plain.bytes.data(), wanted);
    if (count <= 0)
        return {};
    return QByteArray(reinterpret_cast<const char *>(plain.bytes.data()), qsizetype(count) * qsizetype(kEntry));
}

} // namespace talvor
