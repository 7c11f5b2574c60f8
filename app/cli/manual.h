#pragma once
// The SYNOPSIS and COMMANDS sections of talvor-cli's manual pages, English and Turkish,
// made from the command table at build time, so a page cannot leave a command out.
#include <QString>

#include <optional>

namespace cli {

enum class ManualLanguage { English, Turkish };

// The roff text of the section ("synopsis" or "commands"); nullopt with the reason in
// *error when a command has no manual text in that language or the section is unknown.
std::optional<QString> manualSection(ManualLanguage language, const QString &section, QString *error);

} // namespace cli
