#pragma once
// One statement of the data store in the form each engine takes. The store speaks SQLite;
// a second engine adds its member here and its form beside every text in the tables of
// cihaz.h, personel.h, ayar.h, zil.h, schema.cpp and connection.cpp.
#include <QString>

namespace talvor::store {

struct Sql {
    const char *sqlite;
};

inline QString text(const Sql &sql) { return QString::fromUtf8(sql.sqlite); }

// A column name taken from a table itself, quoted so it is only ever a name.
inline QString quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace talvor::store
