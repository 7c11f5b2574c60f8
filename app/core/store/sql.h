#pragma once
// One statement of the data store in the form each engine takes: one text where both
// mean the same, the PostgreSQL form beside it where they do not.
#include <QString>

namespace talvor::store {

enum class Engine { Sqlite, Postgres };

struct Sql {
    const char *sqlite;
    const char *postgres = nullptr; // none: the SQLite text means the same there
};

inline QString text(const Sql &sql, Engine engine)
{
    return QString::fromUtf8(engine == Engine::Postgres && sql.postgres ? sql.postgres : sql.sqlite);
}

// A column name taken from a table itself, quoted so it is only ever a name.
inline QString quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace talvor::store
