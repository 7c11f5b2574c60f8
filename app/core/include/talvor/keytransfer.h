#pragma once
// The secret key carried between PCs that share one database, so the SIFRE values one PC
// protected open on the others. The key is only ever copied file to file, never shown.
#include "talvor/result.h"

#include <QString>

namespace talvor {

enum class KeyImport {
    Installed,   // there was no key: the given one is now the key file
    Replaced,    // a different key was there and was replaced (force)
    AlreadyThere // the same key was already there: nothing changed
};

// Copies the key file at keyPath into `file`, created 0600. An existing `file` (or a link
// at its name) is refused, never overwritten; so is a missing or unusable key.
Result<> exportKey(const QString &keyPath, const QString &file);

// Installs the key held in `file` (a regular file, no link, only its owner may read it, a
// key's exact size) as the key file at keyPath: a temporary file beside it, flushed, then
// renamed into place. A different key already there is kept unless `force`.
Result<KeyImport> importKey(const QString &file, const QString &keyPath, bool force);

} // namespace talvor
