/*
 * Renders the command table as the pieces of a manual page, in English or Turkish, and as plain
 * word lists for shell completion. manualSection() picks the piece by name; the synopsis and the
 * command descriptions come out as roff, the word lists as blank-separated text. Plain table text
 * passes through escaped() exactly once on its way into roff, inside bold(), italic(),
 * paragraphs() or synopsisLine(), so callers hand those functions unescaped text. A failure is
 * returned as nullopt with a message in *error.
 */
#include "manual.h"

#include "commandtable.h"

#include <QRegularExpression>

namespace cli {

namespace {

// The usage's Turkish placeholders as the English page names them.
QString englishPlaceholders(QString synopsis)
{
    // The word boundaries around each key keep AD from matching inside ADRES. The pairs run one
    // after another on the same string, so a new English name must not equal a Turkish key further
    // down.
    static const std::pair<const char *, const char *> names[] = {
        {"DİZİN", "DIR"},   {"DOSYA", "FILE"}, {"ADRES", "ADDR"}, {"YOL", "PATH"}, {"YYYY-AA-GG", "YYYY-MM-DD"},
        {"SS:DD", "HH:MM"}, {"SN", "S"},       {"AD", "NAME"},
    };
    for (const auto &[turkish, english] : names)
        synopsis.replace(QRegularExpression(QStringLiteral("\\b%1\\b").arg(QString::fromUtf8(turkish))),
                         QString::fromUtf8(english));
    return synopsis;
}

// Text as roff sees it: backslashes and minus signs escaped, and no line starting with a
// control character.
QString escaped(const QString &plain)
{
    QString s = plain;
    // Backslashes go first because the later replacements insert their own: with the minus done
    // earlier, "-q" would become "\-q" and then "\e-q".
    s.replace(u'\\', QStringLiteral("\\e"));
    s.replace(u'-', QStringLiteral("\\-"));
    // An apostrophe at the start of a line is a roff control character; the named glyph is not.
    s.replace(u'\'', QStringLiteral("\\(aq"));
    return s;
}

// The closing \fR returns to roman rather than to the font before, so bold and italic cannot be
// nested.
QString bold(const QString &s) { return QStringLiteral("\\fB") + escaped(s) + QStringLiteral("\\fR"); }
QString italic(const QString &s) { return QStringLiteral("\\fI") + escaped(s) + QStringLiteral("\\fR"); }

// `x` in bold, <x> in italics; an empty line is a new paragraph of the same item.
QString paragraphs(std::string_view markup)
{
    const QString source = text(markup);
    QString roff;
    qsizetype i = 0;
    while (i < source.size()) {
        const QChar c = source.at(i);
        const QChar close = c == u'`' ? u'`' : c == u'<' ? u'>' : QChar();
        // A mark without its closing partner gives -1 and is copied as an ordinary character. For
        // "`-q` x" end is 3, the bold text is "-q" and the scan resumes at 4. Marks inside a pair
        // are not interpreted.
        const qsizetype end = close.isNull() ? -1 : source.indexOf(close, i + 1);
        if (end > i) {
            const QString inner = source.mid(i + 1, end - i - 1);
            roff += c == u'`' ? bold(inner) : italic(inner);
            i = end + 1;
        } else if (source.mid(i, 2) == QStringLiteral("\n\n")) {
            // A roff request counts only at the start of a line, hence the newline before it; .IP
            // without a tag keeps the indent of the item.
            roff += QStringLiteral("\n.IP\n");
            i += 2;
        } else {
            roff += escaped(QString(c));
            ++i;
        }
    }
    return roff;
}

// Options in bold, values in italics, the brackets and bars as they are.
QString synopsisLine(const QString &synopsis)
{
    // "[--since YYYY-AA-GG]" yields the words "--since", set in bold, and "YYYY-AA-GG", set in
    // italics; the brackets and the blank are copied from the gaps between matches.
    static const QRegularExpression token(QStringLiteral("[^\\s\\[\\]()|]+"));
    QString roff;
    qsizetype at = 0;
    for (QRegularExpressionMatchIterator it = token.globalMatch(synopsis); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        roff += escaped(synopsis.mid(at, m.capturedStart() - at));
        const QString word = m.captured();
        roff += word.startsWith(u'-') ? bold(word) : italic(word);
        at = m.capturedEnd();
    }
    return roff + escaped(synopsis.mid(at));
}

QString synopsisOf(const Command &c, ManualLanguage language)
{
    // Continuation breaks matter only in the usage text; here the synopsis becomes one line.
    QString synopsis = text(c.synopsis).replace(u'\n', u' ');
    if (!c.jsonKeys.empty())
        synopsis += synopsis.isEmpty() ? QStringLiteral("[--json]") : QStringLiteral(" [--json]");
    return language == ManualLanguage::English ? englishPlaceholders(synopsis) : synopsis;
}

QString synopsisSection(ManualLanguage language)
{
    const QString dataDir = language == ManualLanguage::English ? QStringLiteral("DIR") : QStringLiteral("DİZİN");
    QString roff;
    for (const Command &c : commandTable()) {
        roff += bold(QStringLiteral("talvor-cli")) + QStringLiteral(" [") + bold(QStringLiteral("--data-dir")) + u' '
                + italic(dataDir) + QStringLiteral("] [") + bold(QStringLiteral("-q")) + QStringLiteral("] ")
                + bold(text(c.name));
        const QString synopsis = synopsisOf(c, language);
        if (!synopsis.isEmpty())
            roff += u' ' + synopsisLine(synopsis);
        // Without the break roff would fill the next command onto the same output line.
        roff += QStringLiteral("\n.br\n");
    }
    return roff;
}

std::optional<QString> commandsSection(ManualLanguage language, QString *error)
{
    const bool english = language == ManualLanguage::English;
    QString roff;
    for (const Command &c : commandTable()) {
        const std::string_view body = english ? c.manual.english : c.manual.turkish;
        // One command without text in the requested language fails the whole section, and what was
        // built so far is dropped.
        if (body.empty()) {
            *error = QStringLiteral("%1 komutunun %2 kılavuz metni yok.")
                         .arg(text(c.name), english ? QStringLiteral("İngilizce") : QStringLiteral("Türkçe"));
            return std::nullopt;
        }
        // The tag: the name and a one-line synopsis; a long one is in SYNOPSIS already.
        roff += QStringLiteral(".TP\n") + bold(text(c.name));
        // The tag must fit on the single line after .TP. The --json suffix that synopsisOf() added
        // is taken off again, as the keys get their own paragraph below.
        if (!c.synopsis.empty() && c.synopsis.find('\n') == std::string_view::npos)
            roff += u' ' + synopsisLine(synopsisOf(c, language).remove(QStringLiteral(" [--json]")));
        roff += u'\n' + paragraphs(body) + u'\n';
        if (!c.jsonKeys.empty()) {
            // The keys "a b" become "a`, `b", and the backticks around %1 complete the pairs, so
            // paragraphs() sets each key in bold and the commas in roman.
            const QString keys = text(c.jsonKeys).split(u' ').join(QStringLiteral("`, `"));
            const QString line = english ? QStringLiteral("With `--json`: one object per line, with the keys `%1`.")
                                         : QStringLiteral("`--json` ile: her satırda bir nesne, anahtarları `%1`.");
            roff += QStringLiteral(".IP\n") + paragraphs(line.arg(keys).toStdString()) + u'\n';
        }
    }
    return roff;
}

} // namespace

std::optional<QString> manualSection(ManualLanguage language, const QString &section, QString *error)
{
    if (section == QStringLiteral("synopsis"))
        return synopsisSection(language);
    if (section == QStringLiteral("commands"))
        return commandsSection(language, error);
    // The bash completion's lists: every first word, and the commands that take --json.
    if (section == QStringLiteral("words") || section == QStringLiteral("json-words")) {
        // A group's word is kept once, at its first place in the table; for json-words one
        // subcommand with keys is enough to list it. An empty list is an empty string, not an
        // error.
        QStringList words;
        for (const Command &c : commandTable())
            if ((section == QStringLiteral("words") || !c.jsonKeys.empty()) && !words.contains(commandWord(c)))
                words.append(commandWord(c));
        return words.join(u' ');
    }
    *error = QStringLiteral("Bilinmeyen kılavuz bölümü: %1").arg(section);
    return std::nullopt;
}

} // namespace cli
