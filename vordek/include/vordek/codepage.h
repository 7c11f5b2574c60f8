#pragma once
// The one narrow code page of the process, used wherever text becomes terminal bytes.
#include "vordek/vordek_export.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace vordek {

// Default "windows-1254".
VORDEK_EXPORT QByteArray processCodePage();
// Takes effect for every later conversion; an unknown name falls back to Latin-1.
VORDEK_EXPORT void setProcessCodePage(const QByteArray &name);

// Every byte one character (windows-1254, Latin-1 ...), rather than a double-byte code
// page where a byte of 0x80 or more may start a two-byte character.
bool codePageIsSingleByte();
// The code page is windows-1254 under whatever name it was set: our glyphs for the
// upper half are its characters.
bool codePageIsWindows1254();

// The bytes of every character the code page holds; each character it lacks becomes one
// '?', so character positions are kept.
QByteArray toCodePage(const QString &text);
QString fromCodePage(const QByteArray &bytes);

// The text one character (code point) at a time, each with its bytes in the code page:
// what toCodePage concatenates. A double-byte code page gives two bytes for a wide
// character, windows-1254 one for every character.
struct CodePageCharacter {
    QString text;
    QByteArray bytes;
};
QList<CodePageCharacter> toCodePageCharacters(const QString &text);

} // namespace vordek
