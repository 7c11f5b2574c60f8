#include "commandtable.h"

#include "commands/commands.h"

#include <algorithm>
#include <array>

namespace cli {

namespace {

constexpr std::string_view setFlag[] = {"--set"};
constexpr std::string_view bellValues[] = {"--set", "--duration"};

constexpr Operands oneName{.count = 1};
constexpr Operands oneUndashedName{.count = 1, .dashedName = false};
constexpr Operands nameAndFile{.count = 2, .dashedName = false};

constexpr Command table[] = {
    {"init", "", "veritabanını oluşturur (yoksa) ve denetler", commandInit},
    {"terminals", "", "kayıtlı cihazları listeler (parolalar gösterilmez)", commandTerminals},
    {"add-terminal",
     "--number N --name AD\n"
     "(--ip ADRES --port P [--password -] | --com ComK --baud B) --log-file YOL [--hidden]",
     "yeni cihaz tanımlar; --password - parolayı standart girdiden okur\n"
     "(önerilen: komut satırına yazılan parola işlem listesinde her\n"
     "kullanıcıya görünür); verilmezse parola 0 olur; --hidden cihazı\n"
     "listede göstermez",
     commandAddTerminal},
    {"test", "AD", "adı verilen cihaza bağlantıyı dener", commandTest, {.terminal = oneName}},
    {"transfer", "[--clear | --keep]",
     "listelenen cihazların kayıtlarını dosyalara aktarır; --clear/--keep\n"
     "verilmezse kayıtlı \"Aktarım Tamamlanınca Verileri Sil\" seçeneği geçerlidir",
     commandTransfer},
    {"clock",
     "AD [--set]",
     "cihazın tarih ve saatini, bilgisayarınkinden farkıyla yazar; --set cihazı\n"
     "bilgisayarın saatine ayarlar ve yeni farkı yazar",
     commandClock,
     {.terminal = {.count = 1, .flags = setFlag}}},
    {"info",
     "AD",
     "cihazın seri numarasını, ürün kodunu ve durum sayaçlarını yazar",
     commandInfo,
     {.terminal = oneUndashedName}},
    {"users",
     "AD",
     "adı verilen cihazdaki kayıtları listeler: kart no, yedek no, yetki,\n"
     "etkin değeri ve isim, sekmeyle ayrılmış, önce başlık satırı",
     commandUsers,
     {.terminal = oneName}},
    {"bells",
     "AD [--set 'SS:DD,...' --duration SN]",
     "cihazın sekiz zilini ve zil süresini yazar; --set en çok sekiz saati\n"
     "(kalanlar kapalı) --duration ile verilen süreyle yazar, sonra okuyup yazar",
     commandBells,
     {.terminal = {.count = 1, .values = bellValues}}},
    {"personnel fetch",
     "AD...",
     "adı verilen cihazlardaki kayıtları (isimleriyle) PERSONEL tablosuna\n"
     "alır; aynı kart ve yedek numaralı kayıt yenilenir",
     commandPersonnelFetch,
     {.drawsNames = true}},
    {"personnel send",
     "--card K... AD...",
     "verilen kart numaralarının bilgisayardaki kayıtlarını adı verilen\n"
     "cihazlara gönderir (--card birden çok kez verilebilir)",
     commandPersonnelSend,
     {.drawsNames = true}},
    {"backup-users",
     "AD DOSYA",
     "cihazdaki bütün kayıtları (parmak izi, parola, kart) isimleriyle bir\n"
     "kayıt dosyasına yedekler; bir dosya en çok 3000 parmak izi alır",
     commandBackupUsers,
     {.drawsNames = true, .terminal = nameAndFile}},
    {"restore-users",
     "AD DOSYA",
     "kayıt dosyasındaki kayıtları ve isimleri cihaza yazar (cihaz bu sırada\n"
     "kilitlenir); sonda yazılan ve reddedilen kayıtların sayısını yazar",
     commandRestoreUsers,
     {.drawsNames = true, .terminal = nameAndFile}},
};

const char databaseText[] =
    "Veritabanı: --database ADRES, yoksa TALVOR_DATABASE, yoksa ayar dosyasındaki (~/.config/talvor/\n"
    "talvor.conf, XDG_CONFIG_HOME'a göre) database=ADRES satırı; hiçbiri yoksa veri dizinindeki\n"
    "Database.db. ADRES bir PostgreSQL adresidir: postgresql://KULLANICI@SUNUCU:5432/VERİTABANI\n"
    "(postgres:// da olur). Parola adrese yazılmaz: ~/.pgpass, PGPASSFILE ya da PGPASSWORD.\n";

const char exitStatusText[] =
    "Çıkış kodu: 0 her cihaza ulaşıldı ve kayıtları yazıldı (users, clock, info, bells: işlem\n"
    "tamam), 1 ulaşılamayan, kayıtları alınamayan ya da istendiği halde silinemeyen cihaz var ya da\n"
    "cihaz işlemi reddetti, 2 kullanım, veritabanı ya da dosya hatası ya da aynı veri dizininde\n"
    "süren başka bir aktarım.\n";

// The help paragraphs start in this column; a longer name lines up after the longest.
constexpr qsizetype helpColumn = 14;

// Each line of `lines` after the first, indented by `indent` blanks.
QString indented(std::string_view lines, qsizetype indent)
{
    return text(lines).replace(u'\n', u'\n' + QString(indent, u' '));
}

} // namespace

std::span<const Command> commandTable() { return table; }

QString usageText()
{
    const QString program = QStringLiteral("  talvor-cli [--data-dir DİZİN] ");
    QString usage = QStringLiteral("Kullanım:\n");
    qsizetype longest = 0;
    for (const Command &c : table) {
        usage += program + text(c.name);
        if (!c.synopsis.empty())
            usage += u' ' + indented(c.synopsis, program.indexOf(u'['));
        usage += u'\n';
        longest = std::max(longest, qsizetype(c.name.size()));
    }
    usage += u'\n';
    for (const Command &c : table) {
        const qsizetype width = qsizetype(c.name.size()) < helpColumn ? helpColumn : longest + 2;
        usage += QStringLiteral("  ") + text(c.name).leftJustified(width) + indented(c.help, helpColumn + 2) + u'\n';
    }
    return usage + u'\n' + QString::fromUtf8(databaseText) + u'\n' + QString::fromUtf8(exitStatusText);
}

QString commandWords()
{
    QStringList words;
    for (const Command &c : table)
        if (!words.contains(commandWord(c)))
            words.append(commandWord(c));
    return alternatives(words);
}

QString text(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

QString commandWord(const Command &c) { return text(c.name.substr(0, c.name.find(' '))); }

QString subcommandWord(const Command &c)
{
    const std::size_t blank = c.name.find(' ');
    return blank == std::string_view::npos ? QString() : text(c.name.substr(blank + 1));
}

QString alternatives(QStringList words)
{
    const QString last = words.takeLast();
    return words.isEmpty() ? last : words.join(QStringLiteral(", ")) + QStringLiteral(" ya da ") + last;
}

} // namespace cli
