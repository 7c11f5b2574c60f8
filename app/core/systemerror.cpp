/*
 * Turns an errno value into a short Turkish phrase that fits inside a longer message; a code
 * without its own wording gets its number and the system's text.
 */
#include "talvor/systemerror.h"

#include <cerrno>
#include <cstring>

namespace talvor {

QString systemErrorText(int error)
{
    switch (error) {
    // No code was recorded; strerror would call this a success in the middle of a failure message.
    case 0: return QStringLiteral("bilinmeyen hata");
    case ENOENT: return QStringLiteral("dosya ya da dizin yok");
    case EACCES:
    case EPERM: return QStringLiteral("erişim izni yok");
    case EROFS: return QStringLiteral("dosya sistemi salt okunur");
    case ENOSPC: return QStringLiteral("diskte yer kalmadı");
    case EDQUOT: return QStringLiteral("disk kotası doldu");
    case EISDIR: return QStringLiteral("bu bir dizin");
    case ENOTDIR: return QStringLiteral("yolun bir parçası dizin değil");
    case ENAMETOOLONG: return QStringLiteral("dosya adı çok uzun");
    case EIO: return QStringLiteral("giriş/çıkış hatası");
    case EEXIST: return QStringLiteral("dosya zaten var");
    case EMFILE:
    case ENFILE: return QStringLiteral("açık dosya sınırına ulaşıldı");
    default:
        // Copied into a QString at once, since a later strerror call may overwrite its buffer.
        return QStringLiteral("sistem hatası %1 (%2)").arg(error).arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

} // namespace talvor
