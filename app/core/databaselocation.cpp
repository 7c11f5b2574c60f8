#include "talvor/databaselocation.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace talvor {

namespace {

// A server that does not answer must not hold a command or the window for ever.
constexpr int connectTimeoutSeconds = 10;

// Bounds the configuration file: it holds a line or two.
constexpr qint64 configFileLimit = 64 * 1024;

const QString usage = QStringLiteral("postgresql://kullanıcı@sunucu:5432/veritabanı");

Failure badUri(const QString &why)
{
    return Failure(QStringLiteral("Veritabanı adresi geçersiz: %1. Beklenen biçim: %2").arg(why, usage));
}

// libpq's conninfo value quoting; Qt turns every ';' of the options into a blank.
QString quotedOption(const QString &value)
{
    QString v = value;
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    v.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

} // namespace

QString ServerAddress::label() const
{
    // What libpq falls back to, so the message names the server it really tried.
    QString text = host.isEmpty() ? qEnvironmentVariable("PGHOST", QStringLiteral("localhost")) : host;
    if (port > 0)
        text += QLatin1Char(':') + QString::number(port);
    else if (qEnvironmentVariableIsSet("PGPORT"))
        text += QLatin1Char(':') + qEnvironmentVariable("PGPORT");
    if (!name.isEmpty())
        text += QLatin1Char('/') + name;
    return text;
}

Result<ServerAddress> parseDatabaseUri(const QString &uri)
{
    const QString trimmed = uri.trimmed();
    if (!trimmed.startsWith(QLatin1String("postgresql://")) && !trimmed.startsWith(QLatin1String("postgres://")))
        return badUri(QStringLiteral("postgresql:// ya da postgres:// ile başlamalı"));
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid()) {
        // Several hosts, or a character a URI cannot hold. The text itself may carry a
        // password, so it is not repeated.
        return badUri(QStringLiteral("adres çözümlenemedi"));
    }
    const QUrlQuery query(url);
    if (!url.password().isEmpty() || query.hasQueryItem(QStringLiteral("password")))
        return Failure(QStringLiteral("Veritabanı adresinde parola olmamalı: parolayı ~/.pgpass dosyasına "
                                      "(ya da PGPASSFILE ile gösterilen dosyaya) yazınız."));
    ServerAddress a;
    a.host = url.host(QUrl::FullyDecoded);
    if (url.port() == 0)
        return badUri(QStringLiteral("kapı numarası 1 ile 65535 arasında olmalı"));
    a.port = url.port(-1);
    a.user = url.userName(QUrl::FullyDecoded);
    QString path = url.path(QUrl::FullyDecoded);
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    if (path.contains(QLatin1Char('/')))
        return badUri(QStringLiteral("veritabanı adında / olmamalı"));
    a.name = path;

    static const QRegularExpression keyForm(QStringLiteral("^[a-z_]+$"));
    QStringList options;
    bool timeoutGiven = false;
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (!keyForm.match(key).hasMatch())
            return badUri(QStringLiteral("bağlantı seçeneği adı geçersiz: %1").arg(key));
        // Qt passes the options to libpq with every ';' made a blank.
        if (value.contains(QLatin1Char(';')))
            return badUri(QStringLiteral("%1 seçeneğinin değerinde ; olmamalı").arg(key));
        // These have their own places and would otherwise be given twice.
        if (key == QLatin1String("host") || key == QLatin1String("port") || key == QLatin1String("dbname")
            || key == QLatin1String("user"))
            return badUri(QStringLiteral("%1 adresin kendi yerinde verilmeli").arg(key));
        timeoutGiven = timeoutGiven || key == QLatin1String("connect_timeout");
        options << key + QLatin1Char('=') + quotedOption(value);
    }
    if (!timeoutGiven)
        options << QStringLiteral("connect_timeout=%1").arg(connectTimeoutSeconds);
    a.options = options.join(QLatin1Char(' '));
    return a;
}

QString configFilePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/talvor/talvor.conf");
}

namespace {

// The `database=` line of the configuration file; empty when the file or the line is missing.
Result<QString> configuredUri()
{
    const QString path = configFilePath();
    QFile file(path);
    if (!file.exists())
        return QString();
    if (!file.open(QIODevice::ReadOnly))
        return Failure(QStringLiteral("Ayar dosyası okunamadı (%1): %2").arg(path, file.errorString()));
    const QByteArray content = file.read(configFileLimit + 1);
    if (content.size() > configFileLimit)
        return Failure(QStringLiteral("Ayar dosyası çok büyük (%1).").arg(path));
    QString uri;
    for (const QString &raw : QString::fromUtf8(content).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).trimmed() == QLatin1String("database"))
            uri = line.mid(eq + 1).trimmed(); // the last one counts, as in most such files
    }
    return uri;
}

} // namespace

Result<std::optional<ServerAddress>> chooseDatabase(const QString &argument)
{
    QString uri = argument.trimmed();
    if (uri.isEmpty())
        uri = qEnvironmentVariable("TALVOR_DATABASE").trimmed();
    if (uri.isEmpty()) {
        Result<QString> configured = configuredUri();
        if (!configured)
            return Failure(configured.error());
        uri = *configured;
    }
    if (uri.isEmpty())
        return std::optional<ServerAddress>();
    Result<ServerAddress> address = parseDatabaseUri(uri);
    if (!address)
        return Failure(address.error());
    return std::optional<ServerAddress>(*address);
}

} // namespace talvor
