#pragma once
// Where the data store is: the embedded file in the data directory (nothing set) or one
// PostgreSQL database several PCs share, named by a connection URI in libpq's form.
#include "talvor/result.h"

#include <QString>

#include <optional>

namespace talvor {

// A server database from `postgresql://[user@][host][:port][/dbname][?key=value&...]`.
// Empty parts are left to libpq (PGHOST, PGPORT, PGUSER, ...). The password never comes
// from here: ~/.pgpass, PGPASSFILE or PGPASSWORD do that, as for every libpq program.
struct ServerAddress {
    QString host;
    int port = -1; // -1: libpq's default
    QString name;  // the database
    QString user;
    // The URI's other parameters as libpq connection options, "key='value' ...", with a
    // bounded connect_timeout when the URI gives none.
    QString options;
    // host:port/name as far as given, for messages.
    QString label() const;
};

// Parses a URI in libpq's form. Refuses other schemes, several hosts, a password in the
// URI (saying to use ~/.pgpass; the password is not repeated) and malformed parameters.
Result<ServerAddress> parseDatabaseUri(const QString &uri);

// $XDG_CONFIG_HOME/talvor/talvor.conf (else ~/.config/...), beside the secret key.
QString configFilePath();

// The chosen store: `argument` (--database) when not empty, else TALVOR_DATABASE, else a
// `database=URI` line of talvor.conf; none of them is the file in the data directory.
Result<std::optional<ServerAddress>> chooseDatabase(const QString &argument);

} // namespace talvor
