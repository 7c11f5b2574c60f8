#pragma once
// What every command shares: its exit codes, its two output streams, its option parsing.
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>
#include <string_view>

namespace talvor {
class Database;
}

namespace cli {

constexpr int exitOk = 0;
constexpr int exitNotReached = 1;
constexpr int exitError = 2;

// How this run prints, set once by main from --json and -q.
struct OutputMode {
    bool json = false;  // stdout holds one JSON object per line and nothing else
    bool quiet = false; // no progress bar, no summary line
};
void setOutputMode(OutputMode mode);
const OutputMode &outputMode();

// A line on standard output, written at once; with --json on stderr instead, so standard
// output stays objects only.
void out(const QString &line);
// A closing count or confirmation: as out(), left out with -q.
void summary(const QString &line);
// One result as one line of compact JSON (UTF-8, whatever the locale), written at once.
void outJson(const QJsonObject &object);
// "talvor-cli: " and the line on standard error; under the journal with its priority
// prefix, so `journalctl -p err` finds the reason.
void err(const QString &line);
void warn(const QString &line);
// The message and a pointer to --help on one line, so scripts can log it as it stands; exitError.
int usageError(const QString &message);

// Digits only and within 32 bits, as the window's numbers-only boxes hold.
bool isNumber(const QString &text);

// Options of the form --name VALUE (or --name=VALUE); flags have no value.
struct Options {
    QStringList positional;
    QMap<QString, QString> values;
    QStringList flags;
};

using OptionNames = std::span<const std::string_view>;

std::optional<Options> parseOptions(const QStringList &args, OptionNames valueOptions, OptionNames flagOptions,
                                    QString *error);

// Every `OPTION VALUE` (or `OPTION=VALUE`) taken out of args, for an option that may be
// repeated; nullopt with the reason when one lacks its value.
std::optional<QStringList> takeRepeated(QStringList &args, const QString &option, QString *error);

// Opens the database; false with the reason on stderr.
bool openDatabase(talvor::Database &db);

} // namespace cli
