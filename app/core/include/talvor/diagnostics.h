#pragma once
// What the programs write to standard error besides their own one-line reasons: the
// journal's priority prefix when stderr is the journal, and Qt's own messages kept off it.
#include <QByteArray>
#include <QString>

namespace talvor {

// The sd-daemon levels the journal reads from a "<N>" at the start of a line.
enum class Priority { Error = 3, Warning = 4 };

// Whether standard error is the journal's stream: JOURNAL_STREAM ("device:inode") names
// the very file stderr is, not just a parent's journal.
bool stderrIsJournal();

// "<3>" or "<4>" when stderr is the journal, else nothing.
QByteArray journalPrefix(Priority priority);

// "program: " and the line on stderr, with the journal's prefix for its priority.
void printDiagnostic(const char *program, Priority priority, const QString &line);

// Qt's own warnings and debug lines are for developers: dropped unless verbose, then
// written as warnings. Critical and fatal messages always reach stderr.
void installQtMessageHandler(const char *program, bool verbose);

} // namespace talvor
