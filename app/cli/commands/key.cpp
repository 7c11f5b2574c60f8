// key export and key import: the secret key carried to another PC of the same database.
#include "commands.h"
#include "talvor/keytransfer.h"
#include "talvor/secretstore.h"

namespace cli {

namespace {

// Copies the secret key from its default path to a named file, or installs it there from such a
// file. Both commands take their single operand through keyOperand, which prints its own usage
// error, so they only pass on the exit status. The database is not opened by either.
constexpr std::string_view forceFlag[] = {"--force"};

// The one FILE operand, or nullopt after the usage error.
std::optional<Options> keyOperand(Call &call, OptionNames flags)
{
    QString error;
    std::optional<Options> options = parseOptions(call.args, {}, flags, &error);
    if (!options) {
        usageError(error);
        return std::nullopt;
    }
    // Exactly one name is accepted. An empty one is refused too, so an unset shell variable in
    // quotes does not reach the key functions as a path.
    if (options->positional.size() != 1 || options->positional.first().isEmpty()) {
        // The command's own name goes into the message, which lets export and import share this
        // function.
        usageError(QStringLiteral("%1 bir dosya adı bekliyor.").arg(text(call.command.name)));
        return std::nullopt;
    }
    return options;
}

} // namespace

int commandKeyExport(Call &call)
{
    const std::optional<Options> options = keyOperand(call, {});
    // The message is already on stderr, so only the status is returned; calling usageError here
    // would print a second one.
    if (!options)
        return exitError;
    const QString &file = options->positional.first();
    if (const talvor::Result<> done = talvor::exportKey(talvor::SecretStore::defaultKeyPath(), file); !done) {
        err(done.error().message);
        return exitError;
    }
    summary(QStringLiteral("Anahtar %1 dosyasına yazıldı; dosyayı yalnız sizin okuyabileceğiniz bir yoldan "
                           "taşıyınız ve diğer bilgisayarda içe aktardıktan sonra siliniz.")
                .arg(file));
    return exitOk;
}

int commandKeyImport(Call &call)
{
    const std::optional<Options> options = keyOperand(call, forceFlag);
    if (!options)
        return exitError;
    const QString keyPath = talvor::SecretStore::defaultKeyPath();
    // --force is only passed on; importKey decides whether it is needed and reports what happened
    // to the key at keyPath.
    const talvor::Result<talvor::KeyImport> done =
        talvor::importKey(options->positional.first(), keyPath, options->flags.contains(QStringLiteral("--force")));
    if (!done) {
        err(done.error().message);
        return exitError;
    }
    // All three results exit with success, so importing the same key a second time is no error for
    // a script. They differ only in the sentence printed.
    switch (*done) {
    case talvor::KeyImport::Installed: summary(QStringLiteral("Anahtar içe aktarıldı: %1").arg(keyPath)); break;
    case talvor::KeyImport::Replaced:
        summary(
            QStringLiteral("Anahtar değiştirildi: %1; eski anahtarla korunan parolalar artık açılmaz.").arg(keyPath));
        break;
    case talvor::KeyImport::AlreadyThere:
        summary(QStringLiteral("Bu anahtar zaten kullanılıyor: %1; bir şey değiştirilmedi.").arg(keyPath));
        break;
    }
    return exitOk;
}

} // namespace cli
