#pragma once
#include <QString>

namespace talvor {

// The operator reads Turkish: the usual file errors get their own text, the rare ones the
// system's text with its number.
QString systemErrorText(int error);

} // namespace talvor
