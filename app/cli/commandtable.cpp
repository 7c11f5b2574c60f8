/*
 * Describes the command line as one constant table, a row per command, and derives the help text
 * and the lists of command words from it. A row joins the words typed, the function that runs
 * them, the operands, the documentation in English and Turkish and the keys of the JSON output.
 * usageText walks the rows three times, for the synopses, the help paragraphs and the JSON keys,
 * while the word functions make short lists for messages. Nothing here changes at run time, so the
 * functions can be called in any order.
 */
#include "commandtable.h"

#include "commands/commands.h"

#include <algorithm>
#include <array>

namespace cli {

namespace {

// For clock, --set is a plain switch with no value after it; commandClock looks for exactly this
// spelling among the call's flags. Changing the string here without changing it there would leave
// the switch accepted but without effect.
constexpr std::string_view setFlag[] = {"--set"};
// For bells, --set is followed by the list of times and --duration by the seconds, so both stand
// under `values` and not under `flags`. The same word --set therefore has a different form in two
// commands, which is why the option words belong to a row and are not shared by the whole program.
constexpr std::string_view bellValues[] = {"--set", "--duration"};

// The plain case, used by test and users: one operand, the terminal's name, with `dashedName` left
// at its default. Their handlers take the first operand without checking that there is one, so the
// count given here is what they rely on.
constexpr Operands oneName{.count = 1};
// Differs from oneName in `dashedName` alone, and is used by info. clock and bells write their
// operands out in their rows instead, because they also have options to name.
constexpr Operands oneUndashedName{.count = 1, .dashedName = false};
// For backup-users and restore-users, whose handlers read operand 0 as the terminal's name and
// operand 1 as the file. The count of 2 and that order go together: the handlers use at(0) and
// at(1) with no check of their own.
constexpr Operands nameAndFile{.count = 2, .dashedName = false};

// The fields go by position: name, synopsis, help, handler, operands, the documentation pair
// (English, then Turkish), and the JSON keys. A row without keys gets no [--json] in the usage
// text; export is such a row, since it chooses JSON through --format. A name with a blank, such as
// "key import", is a command word and a subcommand word. Line breaks in synopsis and help are kept
// and indented by usageText. The JSON keys are separated by single blanks and must be kept equal
// by hand to what the handler writes. Row order is the order of the help.
constexpr Command table[] = {
    {"init",
     "",
     "veritabanını oluşturur (yoksa) ve denetler",
     commandInit,
     {},
     {"Create the database when it is missing, and check it.", "Veritabanı yoksa oluşturur ve denetler."}},
    {"terminals",
     "",
     "kayıtlı cihazları listeler (parolalar gösterilmez)",
     commandTerminals,
     {},
     {"List the defined terminals, one tab-separated line each after a header line. Passwords are never "
      "printed.",
      "Tanımlı terminalleri, bir başlık satırının ardından her biri sekmeyle ayrılmış bir satırda listeler. "
      "Parolalar hiçbir zaman yazılmaz."},
     "number name link address port comPort baudRate logFile listed status"},
    {"add-terminal",
     "--number N --name AD\n"
     "(--ip ADRES --port P [--password -] | --com ComK --baud B) --log-file YOL [--hidden]",
     "yeni cihaz tanımlar; --password - parolayı standart girdiden okur\n"
     "(önerilen: komut satırına yazılan parola işlem listesinde her\n"
     "kullanıcıya görünür); verilmezse parola 0 olur; --hidden cihazı\n"
     "listede göstermez",
     commandAddTerminal,
     {},
     {"Define a new terminal: its number (1 to 255), its name, how it is reached (network: `--ip`, `--port` and "
      "the communication password `--password`; serial: `--com` (`Com1` to `Com16`) and `--baud`) and the "
      "attendance file its records go to (`--log-file`). `--password -` reads the password from standard input "
      "(a password on the command line is visible to every user in the process list); without `--password` it "
      "is 0. `--hidden` keeps the terminal out of the list the transfer works on.",
      "Yeni bir terminal tanımlar: numarası (1 ile 255 arası), adı, ona nasıl ulaşılacağı (ağ: `--ip`, `--port` "
      "ve iletişim parolası `--password`; seri: `--com` (`Com1` ile `Com16` arası) ve `--baud`) ve kayıtlarının "
      "gideceği giriş-çıkış dosyası (`--log-file`). `--password -` parolayı standart girdiden okur (komut "
      "satırına yazılan parola işlem listesinde her kullanıcıya görünür); `--password` verilmezse parola 0 olur. "
      "`--hidden` terminali aktarımın çalıştığı listenin dışında tutar."}},
    {"test",
     "AD",
     "adı verilen cihaza bağlantıyı dener",
     commandTest,
     {.terminal = oneName},
     {"Try the connection to the terminal named <NAME>.", "<AD> adlı terminale bağlantıyı dener."}},
    {"transfer",
     "[--clear | --keep] [--only-new] [--jobs N] [--terminal AD]...",
     "listelenen cihazların kayıtlarını dosyalara aktarır; --clear/--keep\n"
     "verilmezse kayıtlı \"Aktarım Tamamlanınca Verileri Sil\" seçeneği geçerlidir;\n"
     "--only-new dosyalara yalnızca daha önce alınmamış kayıtları ekler;\n"
     "--jobs N aynı anda okunan cihaz sayısı (1-64; varsayılan 16; 1: cihazlar\n"
     "sırayla, tek süreçte);\n"
     "--terminal AD yalnızca adı verilen cihazları aktarır (birden çok kez\n"
     "verilebilir: bir yerleşkenin toplayıcısı); PostgreSQL veritabanında\n"
     "başka bir bilgisayarın aktardığı cihaz atlanır",
     commandTransfer,
     {},
     {"The window's “Verileri Aktar”: pull the attendance records of every listed terminal into its attendance "
      "file and the monthly backup file. One line per terminal on standard output: its name, a tab and its "
      "status text. A progress bar goes to standard error when standard error is a terminal (not with `-q`). "
      "`--clear` empties each terminal's log after its records are written, `--keep` leaves it; without either "
      "the stored option “Aktarım Tamamlanınca Verileri Sil” holds. Every record taken goes into the punch "
      "ledger (the database's HAREKET table), which knows what has been taken of each terminal's log. Without "
      "`--only-new` every record read is appended again, as in the window; `--only-new` appends only the records "
      "the ledger had not taken yet (the packaged timer uses it), and with `--clear` it also clears. A clearing "
      "transfer that stopped after writing (a lost or refused clear, a crash, a power cut) never appends the "
      "records it wrote a second time when it is run again. A transfer holds a lock in the data "
      "directory, in the window and on the command line alike; a second transfer refuses at once with exit "
      "status 2. `--jobs N` reads up to N terminals at once (1 to 64, default 16: a reader mostly waits "
      "for its terminal, so more readers than processors pay off), each in a reader process of its own, which "
      "reads one terminal after another; the transfer itself still writes the files, "
      "the ledger and the statuses one terminal at a time in list order, so the files hold what `--jobs 1` (one "
      "terminal after another in one process) gives. A reader that dies or stays silent past the link's time-outs "
      "is stopped and its terminal reported; nothing of it is written unless all its records arrived. "
      "`--terminal NAME` (repeatable) transfers only the listed terminals of those names, in list order; a name "
      "that is not a listed terminal is refused with exit status 2 before anything is read. On a PostgreSQL "
      "database each terminal is claimed in the database before it is read and held until the run ends, so "
      "collectors on several computers (one per site with its own `--terminal` list, or several over the whole "
      "list) never read one terminal at once; a terminal another computer holds is left alone with the status "
      "“Başka bir bilgisayar bu cihazdan veri aktarıyor; bu cihaz atlandı.”, which does not count as a failure.",
      "Penceredeki “Verileri Aktar”: listelenen her terminalin giriş-çıkış kayıtlarını onun giriş-çıkış "
      "dosyasına ve aylık yedek dosyasına aktarır. Standart çıktıya terminal başına bir satır: adı, bir sekme ve "
      "durum metni. Standart hata bir uçbirimse oraya bir ilerleme çubuğu çizilir (`-q` ile çizilmez). `--clear` "
      "her terminalin kayıtlarını dosyalara yazıldıktan sonra terminalden siler, `--keep` bırakır; ikisi de "
      "verilmezse kayıtlı “Aktarım Tamamlanınca Verileri Sil” seçeneği geçerlidir. Alınan her kayıt, her "
      "terminalin günlüğünden neyin alındığını bilen kayıt defterine (veritabanının HAREKET tablosu) girer. "
      "`--only-new` verilmezse okunan her kayıt, pencerede olduğu gibi, yeniden eklenir; `--only-new` yalnızca "
      "defterin henüz almadığı kayıtları ekler (paketteki zamanlayıcı bunu kullanır), `--clear` ile birlikte "
      "terminali de siler. Yazdıktan sonra duran silmeli bir aktarım (kaybolan ya da reddedilen bir silme, bir "
      "çökme, bir elektrik kesintisi) yeniden çalıştırıldığında yazdığı kayıtları ikinci kez eklemez. Bir aktarım, "
      "pencerede de "
      "komut satırında da veri dizininde bir kilit tutar; ikinci bir aktarım hemen 2 çıkış koduyla reddedilir. "
      "`--jobs N` aynı anda en çok N terminali, her birini kendi okuma sürecinde okur (1 ile 64 arası, "
      "varsayılan 16: bir okuma süreci çoğunlukla terminalini beklediği için işlemci sayısından fazlası da "
      "kazandırır), okuma süreçleri terminalleri birbiri ardına okur; dosyaları, defteri ve durumları yine aktarımın kendisi, "
      "liste sırasıyla terminal terminal yazar, bu yüzden dosyalar `--jobs 1` (tek süreçte terminaller sırayla) "
      "ile aynıdır. Ölen ya da bağlantı sürelerini aşıp susan bir okuma süreci durdurulur ve terminali bildirilir; "
      "kayıtlarının hepsi gelmedikçe ondan hiçbir şey yazılmaz. `--terminal AD` (birden çok kez verilebilir) "
      "yalnızca bu adlarla listelenen terminalleri liste sırasıyla aktarır; listelenen bir terminalin adı olmayan "
      "bir ad, hiçbir şey okunmadan 2 çıkış koduyla reddedilir. PostgreSQL veritabanında her terminal okunmadan "
      "önce veritabanında ayrılır ve aktarım bitene dek tutulur; böylece birkaç bilgisayardaki toplayıcılar "
      "(kendi `--terminal` listesiyle her yerleşkede bir tane, ya da bütün listede birkaç tane) bir terminali "
      "hiçbir zaman aynı anda okumaz; başka bir bilgisayarın tuttuğu terminal “Başka bir bilgisayar bu cihazdan "
      "veri aktarıyor; bu cihaz atlandı.” durumuyla bırakılır ve bu bir hata sayılmaz."},
     "terminal outcome fetched written status"},
    {"export",
     "[--from YYYY-AA-GG] [--to YYYY-AA-GG] [--terminal AD]...\n"
     "--format csv|json|xlsx [--output DOSYA]",
     "aktarılan kayıtları (HAREKET) bordro ve insan kaynakları programları için\n"
     "zaman, cihaz ve sıraya göre yazar: CSV (RFC 4180, UTF-8, başlık satırı),\n"
     "JSON (her satırda bir nesne) ya da XLSX; sütunlar terminal_number,\n"
     "terminal_name, enroll_number, name (PERSONEL.AD), time (YYYY-AA-GGTSS:DD:00,\n"
     "cihazın yerel saati), verify_mode; --from/--to günleri dahildir, --terminal\n"
     "birden çok kez verilebilir; --output yoksa standart çıktıya yazar, varsa\n"
     "dosya ancak tamamlanınca yerine konur",
     commandExport,
     {},
     {"Write the punches the transfers have taken (the ledger, table HAREKET) for payroll and HR software, one row "
      "per punch, ordered by time, then terminal, then the punch's place in the terminal's log. Columns, in this "
      "order and under these names (the CSV header, the JSON keys): `terminal_number` (the terminal's number when "
      "the punch was taken), `terminal_name` (the terminal's name now; empty or null when it is no longer "
      "defined), `enroll_number` (the card or enroll number), `name` (the person's name from PERSONEL.AD, the first "
      "non-empty one of the card; empty or null when unknown), `time` (local time as the terminal keeps it, "
      "<YYYY-MM-DD>T<HH:MM>:00, no zone) and `verify_mode`. `--format csv` is RFC 4180 in UTF-8 with a header row "
      "(CRLF line ends, fields holding a comma, quote or line break quoted, quotes doubled); `json` is JSON Lines, "
      "one object per line in UTF-8; `xlsx` is a workbook with a header row, number cells for the numbers and "
      "date-time cells for the time. `--from` and `--to` take the first and the last day, both included; "
      "`--terminal` limits the export to the named terminals and may be given several times. Without `--output` "
      "the rows go to standard output. With it they are written to a temporary file beside <FILE>, which replaces "
      "<FILE> only once complete; a failed export leaves no file and an existing <FILE> as it was. Rows are read "
      "and written one at a time, so any number of punches takes little memory. A date that is not a real calendar "
      "day, `--from` after `--to`, an unknown terminal name, a missing or unknown format or an output that cannot "
      "be written exit with status 2.",
      "Aktarımların aldığı kayıtları (HAREKET tablosu) bordro ve insan kaynakları programları için yazar: her kayıt "
      "bir satır, zamana, sonra terminale, sonra kaydın terminal günlüğündeki sırasına göre. Sütunlar bu sırayla ve "
      "bu adlarla (CSV başlığı, JSON anahtarları): `terminal_number` (kaydın alındığı andaki terminal numarası), "
      "`terminal_name` (terminalin bugünkü adı; artık tanımlı değilse boş ya da null), `enroll_number` (kart ya da "
      "kayıt numarası), `name` (PERSONEL.AD'daki isim, kartın boş olmayan ilk ismi; bilinmiyorsa boş ya da null), "
      "`time` (terminalin tuttuğu yerel saat, <YYYY-AA-GG>T<SS:DD>:00, saat dilimi yok) ve `verify_mode`. "
      "`--format csv` UTF-8 ve başlık satırıyla RFC 4180'dir (satır sonları CRLF, virgül, tırnak ya da satır sonu "
      "içeren alanlar tırnak içinde, tırnaklar ikilenmiş); `json` JSON Lines'tır, UTF-8, her satırda bir nesne; "
      "`xlsx` başlık satırı, sayılar için sayı hücreleri ve zaman için tarih-saat hücreleri olan bir çalışma "
      "kitabıdır. `--from` ve `--to` ilk ve son günü alır, ikisi de dahildir; `--terminal` dışa aktarmayı adı "
      "verilen terminallerle sınırlar ve birden çok kez verilebilir. `--output` verilmezse satırlar standart "
      "çıktıya gider. Verilirse <DOSYA> yanındaki geçici bir dosyaya yazılır ve bu dosya ancak tamamlanınca "
      "<DOSYA>'nın yerine konur; başarısız bir dışa aktarma dosya bırakmaz, var olan <DOSYA>'ya dokunmaz. Satırlar "
      "tek tek okunup yazılır, kayıt sayısı ne olursa olsun az bellek kullanılır. Gerçek bir takvim günü olmayan "
      "bir tarih, `--to`'dan sonraki bir `--from`, bilinmeyen bir terminal adı, verilmeyen ya da bilinmeyen bir "
      "biçim ya da yazılamayan bir çıktı 2 çıkış koduyla sonlanır."}},
    {"migrate",
     "--to ADRES",
     "veri dizinindeki Database.db dosyasını boş bir PostgreSQL veritabanına\n"
     "(ADRES) tek işlemde taşır; her tablonun satır sayısını yazar, dosyaya\n"
     "dokunmaz",
     commandMigrate,
     {},
     {"Copy the data directory's SQLite file Database.db into the empty PostgreSQL database <URI> (the same form "
      "and rules as `--database`; no password in it): the tables `init` makes, then every row of CIHAZ, PERSONEL, "
      "AYAR, ZIL and the punch ledger (HAREKET, HAREKETIZ), with the terminals' and punches' IDs and the rows' "
      "order kept, all in one transaction. The stored passwords are copied in their protected form, so the other "
      "PCs need the same secret key; one still in the clear is protected on the way. Before the commit the rows of "
      "every table are counted on both sides; one line per table gives its name, a tab and its count. A database "
      "that already holds tables, a count that differs or any failure leaves the server database as it was and "
      "names the table (exit status 2). The file is opened read only and stays as it is.",
      "Veri dizinindeki SQLite dosyası Database.db'yi boş PostgreSQL veritabanı <ADRES> içine kopyalar (biçimi ve "
      "kuralları `--database` ile aynı; parola adrese yazılmaz): `init`in oluşturduğu tablolar, sonra CIHAZ, "
      "PERSONEL, AYAR, ZIL ve kayıt defterinin (HAREKET, HAREKETIZ) bütün satırları, terminallerin ve kayıtların "
      "numaraları ve satırların sırası korunarak, hepsi tek işlemde. Kayıtlı parolalar korunmuş biçimleriyle "
      "kopyalanır, bu yüzden öteki bilgisayarlara aynı gizli anahtar gerekir; hâlâ açık duran bir parola yolda "
      "korunur. İşlem onaylanmadan önce her tablonun satırları iki yanda da sayılır; tablo başına bir satır: adı, "
      "bir sekme ve satır sayısı. Tabloları olan bir veritabanı, tutmayan bir sayı ya da herhangi bir hata sunucu "
      "veritabanını olduğu gibi bırakır ve tabloyu bildirir (çıkış kodu 2). Dosya yalnız okunmak üzere açılır ve "
      "olduğu gibi kalır."}},
    {"clock",
     "AD [--set]",
     "cihazın tarih ve saatini, bilgisayarınkinden farkıyla yazar; --set cihazı\n"
     "bilgisayarın saatine ayarlar ve yeni farkı yazar",
     commandClock,
     {.terminal = {.count = 1, .flags = setFlag}},
     {"Print the date and time of the terminal named <NAME> and its difference from the PC's clock, one "
      "tab-separated line each: “Cihaz Saati” (the terminal's date, time and day), “Bilgisayar Saati” (the PC's) "
      "and “Fark” (the difference in seconds, + when the terminal is ahead). `--set` first sets the terminal to "
      "the PC's clock, then prints the new difference.",
      "<AD> adlı terminalin tarih ve saatini ve bilgisayarın saatinden farkını, her biri sekmeyle ayrılmış bir "
      "satırda yazar: “Cihaz Saati” (terminalin tarihi, saati ve günü), “Bilgisayar Saati” (bilgisayarınki) ve "
      "“Fark” (saniye olarak fark; terminal ilerideyse +). `--set` önce terminali bilgisayarın saatine ayarlar, "
      "sonra yeni farkı yazar."},
     "terminal terminalTime dayOfWeek pcTime differenceSeconds set"},
    {"info",
     "AD",
     "cihazın seri numarasını, ürün kodunu ve durum sayaçlarını yazar",
     commandInfo,
     {.terminal = oneUndashedName},
     {"Print the serial number (“Seri Numarası”), the product code (“Ürün Kodu”) and the status counters "
      "(“Durum”: number, meaning, value) of the terminal named <NAME>, tab-separated.",
      "<AD> adlı terminalin seri numarasını (“Seri Numarası”), ürün kodunu (“Ürün Kodu”) ve durum sayaçlarını "
      "(“Durum”: numarası, anlamı, değeri) sekmeyle ayrılmış olarak yazar."},
     "terminal serialNumber productCode counters[number,meaning,value]"},
    {"users",
     "AD",
     "adı verilen cihazdaki kayıtları listeler: kart no, yedek no, yetki,\n"
     "etkin değeri ve isim, sekmeyle ayrılmış, önce başlık satırı",
     commandUsers,
     {.terminal = oneName},
     {"List the enrollments of the terminal named <NAME>, one line each after a header line, tab-separated: "
      "enroll number, backup number (0–9 fingerprints, 10 password, 11 card), privilege, the enabled value the "
      "terminal reports, and the user's name. Exit status 1 when the terminal cannot be reached or its list "
      "cannot be read.",
      "<AD> adlı terminalin kayıtlarını, bir başlık satırının ardından her biri bir satırda, sekmeyle ayrılmış "
      "olarak listeler: kart numarası, yedek numarası (0–9 parmak izleri, 10 parola, 11 kart), yetki, terminalin "
      "bildirdiği etkin değeri ve kullanıcının ismi. Terminale ulaşılamazsa ya da listesi okunamazsa çıkış kodu "
      "1'dir."},
     "terminal enrollNumber backupNumber privilege enabled name"},
    {"bells",
     "AD [--set 'SS:DD,...' --duration SN]",
     "cihazın sekiz zilini ve zil süresini yazar; --set en çok sekiz saati\n"
     "(kalanlar kapalı) --duration ile verilen süreyle yazar, sonra okuyup yazar",
     commandBells,
     {.terminal = {.count = 1, .values = bellValues}},
     {"Print the bell duration (“Zil Süresi”, in seconds) and the eight bells of the terminal named <NAME> "
      "(“Zil”, its number, HH:MM and “çalar” or “kapalı”), tab-separated. `--set` writes at most eight times, "
      "comma-separated <HH:MM> (00:00 to 23:59; the bells not given are off), with the duration given by "
      "`--duration` in seconds (the two go together); then the bells are read back and printed.",
      "<AD> adlı terminalin zil süresini (“Zil Süresi”, saniye olarak) ve sekiz zilini (“Zil”, numarası, SS:DD "
      "ve “çalar” ya da “kapalı”) sekmeyle ayrılmış olarak yazar. `--set` en çok sekiz saati, virgülle ayrılmış "
      "<SS:DD> olarak (00:00 ile 23:59 arası; verilmeyen ziller kapalı olur), `--duration` ile saniye olarak "
      "verilen süreyle yazar (ikisi birlikte verilir); sonra ziller yeniden okunup yazılır."},
     "terminal duration bells[number,time,ring]"},
    {"personnel fetch",
     "AD...",
     "adı verilen cihazlardaki kayıtları (isimleriyle) PERSONEL tablosuna\n"
     "alır; aynı kart ve yedek numaralı kayıt yenilenir",
     commandPersonnelFetch,
     {},
     {"Take the enrollments of the terminals named (with their users' names) into the PC's personnel table "
      "(PERSONEL); an entry with the same card and backup number is replaced. One line per terminal: its name, "
      "a tab and its status with the number of enrollments read; the last line gives the total taken (not with "
      "`-q`). Exit status 1 when a terminal was not reached or an enrollment could not be read. A terminal "
      "whose name holds “_” is refused (exit status 2), as the window cannot work on one either.",
      "Adı verilen terminallerin kayıtlarını (kullanıcılarının isimleriyle) bilgisayarın personel tablosuna "
      "(PERSONEL) alır; aynı kart ve yedek numaralı kayıt yenilenir. Terminal başına bir satır: adı, bir sekme "
      "ve okunan kayıt sayısıyla birlikte durumu; son satır alınan toplamı verir (`-q` ile yazılmaz). Bir "
      "terminale ulaşılamazsa ya da bir kayıt okunamazsa çıkış kodu 1'dir. Adında “_” bulunan bir terminal "
      "reddedilir (çıkış kodu 2); pencere de böyle bir terminalle çalışamaz."}},
    {"personnel send",
     "--card K... AD...",
     "verilen kart numaralarının bilgisayardaki kayıtlarını adı verilen\n"
     "cihazlara gönderir (--card birden çok kez verilebilir)",
     commandPersonnelSend,
     {},
     {"Send the PC's enrollments of the card numbers given to the terminals named; `--card` may be given more "
      "than once. A card number of which the PC holds no entry is named on standard error. One line per "
      "terminal: its name, a tab and how many enrollments and names were written and not written; the last "
      "line gives the total written (not with `-q`). Exit status 1 when a terminal was not reached, a card is "
      "not on the PC or an enrollment was not written. A terminal whose name holds “_” is refused (exit "
      "status 2).",
      "Verilen kart numaralarının bilgisayardaki kayıtlarını adı verilen terminallere gönderir; `--card` birden "
      "çok kez verilebilir. Bilgisayarda hiç kaydı olmayan bir kart numarası standart hatada bildirilir. "
      "Terminal başına bir satır: adı, bir sekme ve kaç kayıt ve ismin yazıldığı ve yazılamadığı; son satır "
      "yazılan toplamı verir (`-q` ile yazılmaz). Bir terminale ulaşılamazsa, bir kart bilgisayarda yoksa ya da "
      "bir kayıt yazılamazsa çıkış kodu 1'dir. Adında “_” bulunan bir terminal reddedilir (çıkış kodu 2)."}},
    {"backup-users",
     "AD DOSYA",
     "cihazdaki bütün kayıtları (parmak izi, parola, kart) isimleriyle bir\n"
     "kayıt dosyasına yedekler; bir dosya en çok 3000 parmak izi alır",
     commandBackupUsers,
     {.terminal = nameAndFile},
     {"Copy every enrollment of the terminal named <NAME> (fingerprint templates, password, card, with the "
      "users' names) into the enroll-data file <FILE>, for replacing a terminal or copying its users to another "
      "one. The file is written under a temporary name and renamed into place, readable by its owner only (it "
      "holds passwords and card numbers); a failed backup leaves an earlier <FILE> as it was. One file holds at "
      "most 3,000 fingerprint templates: a terminal with more gets a message naming the limit, and no file is "
      "written (exit status 1). An enrollment the terminal refuses to hand out is named on standard error and "
      "left out (exit status 1). A progress bar goes to standard error when it is a terminal (not with `-q`).",
      "<AD> adlı terminalin bütün kayıtlarını (parmak izi şablonları, parola, kart, kullanıcıların isimleriyle) "
      "kayıt dosyası <DOSYA> içine kopyalar; bir terminali değiştirmek ya da kullanıcılarını başka birine "
      "kopyalamak için. Dosya geçici bir adla yazılır ve yerine taşınır, yalnız sahibi okuyabilir (parolalar ve "
      "kart numaraları tutar); başarısız bir yedekleme önceki <DOSYA> dosyasını olduğu gibi bırakır. Bir dosya "
      "en çok 3.000 parmak izi şablonu tutar: daha fazlası olan bir terminal için sınırı bildiren bir ileti "
      "verilir ve dosya yazılmaz (çıkış kodu 1). Terminalin vermeyi reddettiği bir kayıt standart hatada "
      "bildirilir ve dışarıda bırakılır (çıkış kodu 1). Standart hata bir uçbirimse oraya bir ilerleme çubuğu "
      "çizilir (`-q` ile çizilmez)."}},
    {"restore-users",
     "AD DOSYA",
     "kayıt dosyasındaki kayıtları ve isimleri cihaza yazar (cihaz bu sırada\n"
     "kilitlenir); sonda yazılan ve reddedilen kayıtların sayısını yazar",
     commandRestoreUsers,
     {.terminal = nameAndFile},
     {"Write every enrollment of the enroll-data file <FILE> and its user's name to the terminal named <NAME>, "
      "the terminal disabled meanwhile and enabled after. The whole file is read first; a file that is not an "
      "enroll-data file, or not whole, is refused before the terminal is reached (exit status 2). Each "
      "enrollment the terminal refuses (for example a template in another format than the terminal keeps) is "
      "named on standard error; the last line says how many enrollments and names were written and refused "
      "(not with `-q`). Exit status 1 when any was refused. A progress bar goes to standard error when it is a "
      "terminal (not with `-q`).",
      "Kayıt dosyası <DOSYA> içindeki her kaydı ve kullanıcısının ismini <AD> adlı terminale yazar; terminal bu "
      "sırada kilitlenir, sonra açılır. Önce bütün dosya okunur; kayıt dosyası olmayan ya da tam olmayan bir "
      "dosya terminale ulaşılmadan reddedilir (çıkış kodu 2). Terminalin reddettiği her kayıt (örneğin "
      "terminalin tuttuğundan başka biçimde bir şablon) standart hatada bildirilir; son satır kaç kayıt ve "
      "ismin yazıldığını ve reddedildiğini söyler (`-q` ile yazılmaz). Reddedilen varsa çıkış kodu 1'dir. "
      "Standart hata bir uçbirimse oraya bir ilerleme çubuğu çizilir (`-q` ile çizilmez)."}},
    {"key export",
     "DOSYA",
     "bu bilgisayarın parola anahtarını DOSYA'ya yazar (izinleri 600); var\n"
     "olan bir dosyanın üzerine yazmaz",
     commandKeyExport,
     {},
     {"Write this PC's secret key (the key file secret.key in the configuration directory, which protects the "
      "terminals' communication passwords, SIFRE, in the database) to <FILE>, so that other PCs working on the "
      "same database can open those passwords. <FILE> is created readable by its owner only; an existing <FILE> "
      "is refused, never overwritten (exit status 2), and so is a PC that has no key yet. The key is never "
      "printed. Carry the file by a way only you can read and remove it once imported.",
      "Bu bilgisayarın gizli anahtarını (yapılandırma dizinindeki, veritabanındaki terminal iletişim parolalarını, "
      "SIFRE, koruyan secret.key anahtar dosyası) <DOSYA> içine yazar; aynı veritabanında çalışan diğer "
      "bilgisayarlar da bu parolaları açabilsin diye. <DOSYA> yalnız sahibinin okuyabileceği biçimde oluşturulur; "
      "var olan bir <DOSYA> reddedilir, üzerine hiçbir zaman yazılmaz (çıkış kodu 2); henüz anahtarı olmayan bir "
      "bilgisayarda da komut reddedilir. Anahtar hiçbir zaman ekrana yazılmaz. Dosyayı yalnız sizin "
      "okuyabileceğiniz bir yoldan taşıyınız ve içe aktardıktan sonra siliniz."}},
    {"key import",
     "DOSYA [--force]",
     "key export ile yazılan anahtarı bu bilgisayarın anahtarı yapar; başka\n"
     "bir anahtar varsa --force verilmedikçe değiştirmez",
     commandKeyImport,
     {},
     {"Make the key in <FILE>, written by `key export` on another PC, this PC's secret key. <FILE> must be a "
      "regular file (not a symbolic link) of a key's exact size that only its owner can read. The key file is "
      "written under a temporary name beside it, flushed to disk and renamed into place, readable by its owner "
      "only. When this PC already has a different key it is kept and the import refused (exit status 2): the "
      "passwords it protected would no longer open. `--force` replaces it. The same key already in place is "
      "success and changes nothing. Any refusal exits with status 2 and changes nothing.",
      "Başka bir bilgisayarda `key export` ile yazılan <DOSYA> içindeki anahtarı bu bilgisayarın gizli anahtarı "
      "yapar. <DOSYA>, yalnız sahibinin okuyabildiği, tam bir anahtar boyunda düz bir dosya olmalıdır (sembolik "
      "bağlantı olamaz). Anahtar dosyası yanında geçici bir adla yazılır, diske yazdırılır ve yerine taşınır; "
      "yalnız sahibi okuyabilir. Bu bilgisayarda başka bir anahtar zaten varsa korunur ve içe aktarma reddedilir "
      "(çıkış kodu 2): onunla korunan parolalar artık açılmazdı. `--force` onu değiştirir. Aynı anahtar zaten "
      "yerindeyse işlem başarılıdır ve hiçbir şey değişmez. Her ret 2 çıkış koduyla sonlanır ve hiçbir şeyi "
      "değiştirmez."}},
};

// Placed by usageText between the JSON keys and the exit statuses. The text gives the order in
// which the database address is looked for, first match wins, with the local file as the last
// resort; a change to that order has to be repeated here, as nothing connects the two. It ends
// with a line break, which usageText counts on for the blank line that follows.
const char databaseText[] =
    "Veritabanı: --database ADRES, yoksa TALVOR_DATABASE, yoksa ayar dosyasındaki (~/.config/talvor/\n"
    "talvor.conf, XDG_CONFIG_HOME'a göre) database=ADRES satırı; hiçbiri yoksa veri dizinindeki\n"
    "Database.db. ADRES bir PostgreSQL adresidir: postgresql://KULLANICI@SUNUCU:5432/VERİTABANI\n"
    "(postgres:// da olur). Parola adrese yazılmaz: ~/.pgpass, PGPASSFILE ya da PGPASSWORD.\n";

// The last part of the usage text. The handlers return these statuses by name: exitNotReached also
// covers partial success, such as a listing with unread names or a backup with refused
// enrollments, and exitError covers an unknown terminal or an unusable file. Scripts depend on the
// difference between 1 and 2, so a handler that returns another status for a case needs this text
// changed too.
const char exitStatusText[] =
    "Çıkış kodu: 0 her cihaza ulaşıldı ve kayıtları yazıldı (users, clock, info, bells, export: işlem\n"
    "tamam), 1 ulaşılamayan, kayıtları alınamayan ya da istendiği halde silinemeyen cihaz var ya da\n"
    "cihaz işlemi reddetti, 2 kullanım, veritabanı ya da dosya hatası ya da aynı veri dizininde\n"
    "süren başka bir aktarım.\n";

// Starts with a line break to set it off from the help paragraphs above, which end with just one.
// It ends with the paragraph on --json and no blank line, because usageText puts the list of keys
// for the commands directly beneath it.
const char optionsText[] = "\n"
                           "Seçenekler (her yerde verilebilir):\n"
                           "  --data-dir DİZİN  veritabanının ve yedek dosyalarının dizini\n"
                           "  -q, --quiet       ilerleme çubuğu ve özet satırı yazılmaz\n"
                           "  -v, --verbose     Qt'nin kendi uyarıları da standart hataya yazılır\n"
                           "  --version         sürümü yazar\n"
                           "  -h, --help        bu metni yazar\n"
                           "\n"
                           "--json (komuttan sonra): standart çıktıya her satırda bir JSON nesnesi yazılır ve başka\n"
                           "bir şey yazılmaz (durum metinleri standart hataya gider); anahtarlar İngilizcedir ve\n"
                           "değişmez, uygulanmayan değer null olur. Parola hiçbir zaman yazılmaz.\n";

// The help paragraphs start in this column; a longer name lines up after the longest.
constexpr qsizetype helpColumn = 14;

// Each line of `lines` after the first, indented by `indent` blanks.
QString indented(std::string_view lines, qsizetype indent)
{
    // The blanks go in after the line break, so the first line is left for the caller to place.
    // With an indent of 16, "a\nb" becomes "a", a line break, 16 blanks and "b". A text ending in
    // a line break would get trailing blanks; the synopsis and help strings in the table do not
    // end in one.
    return text(lines).replace(u'\n', u'\n' + QString(indent, u' '));
}

} // namespace

// A view of the table itself, not a copy. The table has static storage, so the span and references
// to its rows stay valid for the whole run, and a caller may keep a pointer to a row. The length
// comes from the array, so a new row is included without a count to update.
std::span<const Command> commandTable() { return table; }

// Builds the whole help text afresh at each call, in this order: synopses, help paragraphs,
// options, JSON keys, database, exit statuses. The synopses and the help paragraphs need separate
// loops for two reasons: they are separate blocks in the output, and the second needs the longest
// name, which is known only when the first has finished.
QString usageText()
{
    // Repeated before each synopsis. It ends with a blank, so the command's name can follow
    // directly, and its bracket also serves as the mark under which continuation lines are set.
    const QString program = QStringLiteral("  talvor-cli [--data-dir DİZİN] ");
    QString usage = QStringLiteral("Kullanım:\n");
    // Measured along the way in the first loop for use in the second.
    qsizetype longest = 0;
    // First pass: one synopsis per row, which may run over several lines. For clock it gives the
    // program part followed by "clock AD [--set] [--json]".
    for (const Command &c : table) {
        usage += program + text(c.name);
        // The blank before the synopsis is added with it, so init, which has none, ends at its
        // name without a trailing blank. Continuation lines are indented to the column of the
        // bracket: two blanks, the ten letters of "talvor-cli" and one blank put it at 13, so the
        // second line of transfer's or export's synopsis starts under "[--data-dir".
        if (!c.synopsis.empty())
            usage += u' ' + indented(c.synopsis, program.indexOf(u'['));
        // Follows from the row's key list, so the synopsis strings themselves must not mention
        // --json or it would appear twice. It comes after the synopsis and therefore ends up on
        // its last line when there are several.
        if (!c.jsonKeys.empty())
            usage += QStringLiteral(" [--json]");
        usage += u'\n';
        // Counts the bytes of the name, which equals its width on screen as long as the names are
        // plain ASCII, as they are now. The cast is needed because std::max wants both arguments
        // of one type. With the present rows the result is 15, from "personnel fetch".
        longest = std::max(longest, qsizetype(c.name.size()));
    }
    // These two stand alone without a command and so have no row to come from. The second line
    // break makes the blank line before the help paragraphs.
    usage += QStringLiteral("  talvor-cli --version | --help\n\n");
    // Second pass: name and help paragraph side by side, in the same row order as the synopses.
    for (const Command &c : table) {
        // Names shorter than 14 are padded to 14, so their help starts in column 16 after the two
        // leading blanks. Longer ones share a wider column: with 15 as the longest the width is
        // 17, so "personnel send" (14) and "personnel fetch" (15) both have their help start in
        // column 19. The test is "less than", because a name of exactly 14 padded to 14 would
        // touch its help text.
        const qsizetype width = qsizetype(c.name.size()) < helpColumn ? helpColumn : longest + 2;
        // The continuation lines use helpColumn + 2 whatever the width was, the 2 standing for the
        // leading blanks. They line up with the first line for short names; under the two long
        // names they begin three columns to its left, in line with the other paragraphs.
        usage += QStringLiteral("  ") + text(c.name).leftJustified(width) + indented(c.help, helpColumn + 2) + u'\n';
    }
    // Read as UTF-8 because the text has Turkish letters; the same goes for the two blocks added
    // at the end.
    usage += QString::fromUtf8(optionsText);
    // Third pass, directly under the paragraph on --json: the rows that have keys, with those keys
    // in table order. The blanks between keys become ", ", so info shows "terminal, serialNumber,
    // productCode, counters[number,meaning,value]". The keys inside brackets are written without
    // blanks for this reason and pass through as one item. The padding is a plain 14 here, since
    // the commands with keys all have short names; one of 14 letters or more would run into its
    // first key and need the wider column used above.
    for (const Command &c : table)
        if (!c.jsonKeys.empty())
            usage += QStringLiteral("  ") + text(c.name).leftJustified(helpColumn)
                     + text(c.jsonKeys).replace(u' ', QStringLiteral(", ")) + u'\n';
    // `usage` already ends with a line break, so the added one makes a blank line, and the same
    // holds between the two closing blocks. The result ends with the line break of the exit status
    // text, so a caller that adds its own gets an empty line at the end.
    return usage + u'\n' + QString::fromUtf8(databaseText) + u'\n' + QString::fromUtf8(exitStatusText);
}

// TALVOR_VERSION has to be a macro that expands to a quoted string: the two literals are joined at
// compile time, so the version is fixed in the program and is not looked up when it runs.
QString versionText() { return QStringLiteral("talvor-cli " TALVOR_VERSION); }

// Gives the first words that can be typed, as one phrase for a message. Subcommands are left out:
// personnel and key appear once although each has two rows, so the 17 rows give 15 words.
QString commandWords()
{
    QStringList words;
    // The list is searched for each word before it is added, which keeps the table's order;
    // sorting to drop duplicates would lose it. With a table this small the repeated search costs
    // nothing that matters.
    for (const Command &c : table)
        if (!words.contains(commandWord(c)))
            words.append(commandWord(c));
    return alternatives(words);
}

// Gives the commands that accept --json, for a message. It uses the same test as usageText, a key
// list that is not empty, so the message and the help cannot disagree. At present it returns
// "terminals, transfer, clock, info, users ya da bells".
QString jsonCommandWords()
{
    QStringList words;
    // Takes the full name and not just the first word, because the key list belongs to a row: one
    // subcommand could have keys while its sibling has none. Names are distinct in the table, so
    // no check for duplicates is needed, unlike in commandWords.
    for (const Command &c : table)
        if (!c.jsonKeys.empty())
            words.append(text(c.name));
    return alternatives(words);
}

// The conversion the other functions use for table strings. The length is passed along because a
// string_view need not end in a zero byte: commandWord hands over a view that stops in the middle
// of a name, and without the length the rest of the name would be read too. The result is a copy,
// so a caller can change it, as `indented` does.
QString text(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The part of the name before the first blank: "personnel" for "personnel fetch". For a name
// without a blank, find returns npos, and substr then takes everything to the end, so "clock"
// comes back whole without a special case.
QString commandWord(const Command &c) { return text(c.name.substr(0, c.name.find(' '))); }

// The counterpart of commandWord: what follows the first blank, "fetch" for "personnel fetch". An
// empty string means the command has no subcommand, so a caller can test for that without looking
// at the name again.
QString subcommandWord(const Command &c)
{
    const std::size_t blank = c.name.find(' ');
    // Here the missing blank needs its own case. npos + 1 wraps around to 0, so substr would
    // return the whole name, and "clock" would look like a command with the subcommand "clock".
    return blank == std::string_view::npos ? QString() : text(c.name.substr(blank + 1));
}

// Joins words for a Turkish sentence, with commas and "ya da" before the last: one word stays as
// it is, two give "a ya da b", three give "a, b ya da c". The list must hold at least one word,
// since the last is taken without a check; both callers here build theirs from table rows and meet
// that.
QString alternatives(QStringList words)
{
    // The parameter is passed by value, so removing the last word changes this function's own list
    // and not the caller's. What remains are the words that go before "ya da".
    const QString last = words.takeLast();
    // Empty now means there was just one word to begin with; without this case the result would
    // start with " ya da ".
    return words.isEmpty() ? last : words.join(QStringLiteral(", ")) + QStringLiteral(" ya da ") + last;
}

} // namespace cli
