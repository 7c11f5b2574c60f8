// migrate: the data directory's file copied to an empty server database.
#include "commands.h"
#include "talvor/database.h"
#include "talvor/datadirectory.h"
#include "talvor/migration.h"

#include <QDir>

namespace cli {

namespace {

// Copies the database file of the data directory to the server named by --to and prints what was
// moved. The address is parsed first, so a malformed one ends the command before the copy begins.
// This command does not open call.db; it uses it only to find the directory.
constexpr std::string_view values[] = {"--to"};

} // namespace

int commandMigrate(Call &call)
{
    QString error;
    const std::optional<Options> o = parseOptions(call.args, values, {}, &error);
    if (!o)
        return usageError(error);
    if (!o->positional.isEmpty())
        return usageError(QStringLiteral("migrate başka değer almaz: %1").arg(o->positional.first()));
    // A missing --to and an empty one both arrive as an empty string and get the same message.
    const QString uri = o->values.value(QStringLiteral("--to"));
    if (uri.isEmpty())
        return usageError(QStringLiteral("migrate --to ile bir PostgreSQL veritabanı adresi bekliyor."));
    const talvor::Result<talvor::ServerAddress> to = talvor::parseDatabaseUri(uri);
    if (!to) {
        err(to.error().message);
        return exitError;
    }
    // The source is always the data directory's file, whatever --database names.
    const QString file = QDir(call.db.dataDirectory()).filePath(QString::fromLatin1(talvor::databaseFileName));
    // The key path goes along with source and target.
    const talvor::Result<QList<talvor::MigratedTable>> moved =
        talvor::migrateToServer(file, *to, talvor::SecretStore::defaultKeyPath());
    if (!moved) {
        err(moved.error().message);
        return exitError;
    }
    // One line per table on standard output, its name and row count separated by a tab.
    for (const talvor::MigratedTable &t : *moved)
        out(t.name + u'\t' + QString::number(t.rows));
    summary(QStringLiteral("Veritabanı taşındı: %1 → %2").arg(file, to->label()));
    return exitOk;
}

} // namespace cli
