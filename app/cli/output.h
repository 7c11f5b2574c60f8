#pragma once
// What every command shares: its exit codes, its two output streams, its option parsing.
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

// A line on standard output, written at once.
void out(const QString &line);
// "talvor-cli: " and the line on standard error.
void err(const QString &line);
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

// Opens the database; false with the reason on stderr.
bool openDatabase(talvor::Database &db);

} // namespace cli
