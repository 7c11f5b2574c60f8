/*
 * Holds the process-wide output mode and the printing, option-splitting and database-opening
 * helpers that commands build on. The stored mode is consulted at each call to choose the stream
 * of a text line, so setOutputMode has to run before the first line is printed. The option parsers
 * print nothing: they hand the reason back through *error, and a caller such as checkOperands
 * passes it to usageError, which prints it and supplies the exit code.
 */
#include "output.h"

#include "talvor/database.h"
#include "talvor/diagnostics.h"
#include "talvor/records.h"

#include <QJsonDocument>

#include <algorithm>
#include <cstdio>

namespace cli {

namespace {
OutputMode mode;
}

void setOutputMode(OutputMode m) { mode = m; }

const OutputMode &outputMode() { return mode; }

void out(const QString &line)
{
    const QByteArray bytes = line.toLocal8Bit();
    std::FILE *stream = mode.json ? stderr : stdout;
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

void summary(const QString &line)
{
    if (!mode.quiet)
        out(line);
}

void outJson(const QJsonObject &object)
{
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // Goes to stdout in either mode and ignores -q: the objects are the result itself, not
    // decoration.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void err(const QString &line) { talvor::printDiagnostic("talvor-cli", talvor::Priority::Error, line); }

void warn(const QString &line) { talvor::printDiagnostic("talvor-cli", talvor::Priority::Warning, line); }

int usageError(const QString &message)
{
    err(message + QStringLiteral(" (Ayrıntı için: talvor-cli --help)"));
    return exitError;
}

// The digit test alone would accept 2147483648, one past the largest signed 32-bit value; the
// conversion is what refuses it.
bool isNumber(const QString &text) { return talvor::isDigits(text) && talvor::toInt32(text).has_value(); }

namespace {

bool listed(OptionNames names, const QString &name)
{
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view n) { return name == QLatin1String(n.data(), qsizetype(n.size())); });
}

} // namespace

std::optional<QStringList> takeRepeated(QStringList &args, const QString &option, QString *error)
{
    QStringList values;
    // The index advances only past arguments that stay. After a removal the next one slides into
    // position i: with {x, --o, 1, y} and option --o, removing two at i = 1 puts y at index 1.
    for (int i = 0; i < args.size();) {
        const QString &a = args.at(i);
        if (a == option) {
            if (i + 1 >= args.size()) {
                *error = QStringLiteral("%1 bir cihaz adı bekliyor.").arg(option);
                return std::nullopt;
            }
            // The value is copied out before remove() shifts the list. It is taken whatever it
            // looks like, even when it starts with "--".
            values.append(args.at(i + 1));
            args.remove(i, 2);
        } else if (a.startsWith(option + u'=')) {
            values.append(a.mid(option.size() + 1));
            args.remove(i);
        } else {
            ++i;
        }
    }
    return values;
}

std::optional<Options> parseOptions(const QStringList &args, OptionNames valueOptions, OptionNames flagOptions,
                                    QString *error)
{
    Options o;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // An argument with a single dash, such as -5, counts as positional; a bare "--" is looked
        // up like an option name and ends no option list.
        if (!a.startsWith(QStringLiteral("--"))) {
            o.positional.append(a);
            continue;
        }
        QString name = a;
        QString value;
        bool inlineValue = false;
        const qsizetype eq = a.indexOf(u'=');
        // Splits at the first equals sign, so --a=b=c gives the name --a and the value b=c, and
        // --a= gives an empty value.
        if (eq > 0) {
            name = a.left(eq);
            value = a.mid(eq + 1);
            inlineValue = true;
        }
        if (listed(valueOptions, name)) {
            if (!inlineValue) {
                if (i + 1 >= args.size()) {
                    *error = QStringLiteral("%1 bir değer bekliyor.").arg(name);
                    return std::nullopt;
                }
                value = args.at(++i);
            }
            // A repeated value option is an error here, so an option that may be repeated has to
            // be taken out with takeRepeated first.
            if (o.values.contains(name)) {
                *error = QStringLiteral("%1 birden çok kez verildi.").arg(name);
                return std::nullopt;
            }
            o.values.insert(name, value);
        } else if (listed(flagOptions, name) && !inlineValue) {
            // A flag given twice is listed twice. One written as --flag=x does not get here; it is
            // refused below as unknown.
            o.flags.append(name);
        } else {
            *error = QStringLiteral("Bilinmeyen seçenek: %1").arg(a);
            return std::nullopt;
        }
    }
    return o;
}

bool openDatabase(talvor::Database &db)
{
    const talvor::Result<> opened = db.open();
    if (opened)
        return true;
    err(opened.error().message);
    return false;
}

} // namespace cli
