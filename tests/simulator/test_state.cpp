/*
 * Checks the simulator's data layer without opening a link: the terminal's clock format, the JSON
 * state file, generated users and logs, and the text form of injected faults. Most state tests
 * fill a State, pass it through stateToJson and stateFromJson, and compare the result with the
 * original. The error tests feed one bad document at a time and expect a Turkish message with the
 * path of the member, while the target State stays untouched. Sizes and limits recur between
 * tests, so a changed limit usually touches both a round trip and an error case.
 */
#include "simulator/fault.h"
#include "simulator/simulator.h"
#include "simulator/state.h"
#include "simulator/terminaltime.h"

#include <gtest/gtest.h>

#include <QStringEncoder>

using namespace talvor::sim;

TEST(TerminalTime, DecodesAndEncodesOnTheFourYearCalendar)
{
    // Seconds since the start of 2000. 5097600 is 59 days, and 31 + 28 = 59 leads to 29 February;
    // 31622400 is 366 days, a whole leap year. The last is 4125 days and 28182 seconds, which is
    // 7:49:42.
    struct Case {
        uint32_t t;
        DateTime dt;
    } cases[] = {
        {0, {2000, 1, 1, 0, 0, 0}},
        {5097600, {2000, 2, 29, 0, 0, 0}},
        {31622400, {2001, 1, 1, 0, 0, 0}},
        {356428182, {2011, 4, 18, 7, 49, 42}},
    };
    for (const Case &c : cases) {
        const DateTime d = decodeTerminalTime(c.t);
        EXPECT_EQ(std::tie(d.year, d.month, d.day, d.hour, d.minute, d.second),
                  std::tie(c.dt.year, c.dt.month, c.dt.day, c.dt.hour, c.dt.minute, c.dt.second))
            << c.t;
        EXPECT_EQ(encodeTerminalTime(c.dt), c.t);
    }
    EXPECT_EQ(parseTerminalTime("2011-04-18T07:49:42"), 356428182u);
    EXPECT_EQ(formatTerminalTime(356428182), "2011-04-18T07:49:42");
    // Refused in turn: a space for the T, a day the month lacks, a year past 2099, one before
    // 2000, a month of one digit, hour 24 and empty text.
    for (const char *bad : {"2011-04-18 07:49:42", "2011-02-30T00:00:00", "2100-01-01T00:00:00", "1999-12-31T23:59:59",
                            "2011-4-18T07:49:42", "2011-04-18T24:00:00", ""})
        EXPECT_FALSE(parseTerminalTime(bad)) << bad;
    EXPECT_TRUE(parseTerminalTime("2004-02-29T12:00:00"));
}

TEST(StateJson, ReadsMembersAndDefaults)
{
    State s;
    QString err;
    // A time may be text or the plain number of seconds; the two logs use one form each.
    ASSERT_TRUE(stateFromJson(R"({
        "machineNumber": 3, "password": 4294967295, "clock": "2024-06-07T08:05:00",
        "generalLog": [ { "time": "2024-06-07T08:05:00", "enrollNumber": 42, "verifyMode": 1 } ],
        "superLog":   [ { "time": 356428182, "managerNumber": 1, "userNumber": 42, "manipulation": 3 } ]
    })",
                              s, err))
        << err.toStdString();
    EXPECT_EQ(s.machineNumber, 3);
    // 4294967295 is 2^32 - 1, which as a signed 32-bit value is -1. The file may give the password
    // in either form.
    EXPECT_EQ(s.password, -1);
    EXPECT_EQ(s.clock, parseTerminalTime("2024-06-07T08:05:00"));
    ASSERT_EQ(s.generalLog.size(), 1u);
    EXPECT_EQ(s.generalLog[0], (GeneralRecord{*parseTerminalTime("2024-06-07T08:05:00"), 42, 1}));
    EXPECT_EQ(s.superLog.at(0), (SuperRecord{356428182, 1, 42, 3}));

    State d;
    ASSERT_TRUE(stateFromJson(R"({"clock": null})", d, err));
    EXPECT_EQ(d.machineNumber, 1);
    EXPECT_EQ(d.password, 0);
    // A null clock counts as no clock at all, not as time 0, which is a real date.
    EXPECT_FALSE(d.clock);
    EXPECT_TRUE(d.enabled);
    EXPECT_TRUE(d.generalLog.empty());
}

TEST(StateJson, SavedStateReadsBackTheSame)
{
    State s;
    s.machineNumber = 9;
    s.password = -5;
    s.clock = 356428182;
    s.enabled = false;
    s.generalReadMark = 2;
    s.punched = 7;
    generateLogs(s, 3);
    // (1u << 28) - 1 is 268435455, the highest number a log record takes; the error cases below
    // refuse 268435456.
    s.generalLog.push_back({4294967295u, (1u << 28) - 1, 15}); // beyond 2099: kept as a number
    s.superLog.push_back({7, 1, 2, 15});
    s.salt = Salt{0xFF, 0, 0x10, 3};
    QByteArray bitmap(192, '\0');
    // A byte above 127 among zeros: the bitmap must survive as binary, neither cut at a zero nor
    // changed as text.
    bitmap[5] = char(0xFC);
    s.names.push_back({42, QStringLiteral("ŞÜKRÜ ÇAĞLAR"), bitmap});
    // The highest user number with an empty name, which is a record to keep and not one to drop.
    s.names.push_back({99999999, QString(), QByteArray(192, '\0')});
    s.companyKind = 1;
    s.companyName = {0, QStringLiteral("GÜNEŞ A.Ş."), QByteArray(240, 'x')};
    State back;
    QString err;
    ASSERT_TRUE(stateFromJson(stateToJson(s), back, err)) << err.toStdString();
    EXPECT_EQ(back.machineNumber, s.machineNumber);
    EXPECT_EQ(back.password, s.password);
    EXPECT_EQ(back.clock, s.clock);
    EXPECT_EQ(back.enabled, s.enabled);
    EXPECT_EQ(back.generalReadMark, s.generalReadMark);
    EXPECT_EQ(back.punched, s.punched);
    EXPECT_EQ(back.generalLog, s.generalLog);
    EXPECT_EQ(back.superLog, s.superLog);
    EXPECT_EQ(back.salt, s.salt);
    // Pins the text form: two lowercase hex digits a byte in order, with the twelve unset bytes
    // written as zeros to make 32 digits.
    EXPECT_TRUE(stateToJson(s).contains(R"("salt": "ff001003000000000000000000000000")"));
    EXPECT_EQ(back.names, s.names);
    EXPECT_EQ(back.companyKind, s.companyKind);
    EXPECT_EQ(back.companyName, s.companyName);
}

// The terminal keeps its salt: a state without one gets one at start, and the saved
// state carries it, so the next start derives the same key.
TEST(StateJson, TheSimulatorPicksASaltOnceAndKeepsIt)
{
    State s;
    QString err;
    ASSERT_TRUE(stateFromJson("{}", s, err));
    EXPECT_FALSE(s.salt);
    Config c;
    c.state = s;
    // No port is opened; the salt can be read from a snapshot alone.
    c.listen = false;
    const Simulator first(c);
    const auto salt = first.snapshot().state.salt;
    ASSERT_TRUE(salt);
    EXPECT_NE(*salt, Salt{});
    // The config still holds the state without a salt, so this is a second new terminal and not a
    // restart of the first.
    EXPECT_NE(Simulator(c).snapshot().state.salt, salt) << "each new terminal its own";
    State back;
    ASSERT_TRUE(stateFromJson(stateToJson(first.snapshot().state), back, err));
    // Now a restart: the state carries the salt through the file, and the simulator must take it
    // over instead of picking another.
    c.state = back;
    EXPECT_EQ(Simulator(c).snapshot().state.salt, salt);
}

TEST(StateJson, ErrorsNameTheMember)
{
    // The name cases sit at the edge of the 16-byte field: 17 letters are one too many, and the
    // Chinese character does not exist in windows-1254. "AAAA" is valid base64 but gives 3 bytes
    // instead of 192.
    struct Case {
        const char *json;
        const char *mention;
    } cases[] = {
        {R"({"machineNumber": 1, "colour": 2})", "bilinmeyen alan \"colour\""},
        {R"({"generalLog": [ {"time": 0, "enroll": 4} ]})", "generalLog[0]: bilinmeyen alan \"enroll\""},
        {R"({"superLog": [ {"time": 0, "manipulation": 16} ]})", "superLog[0].manipulation"},
        {R"({"generalLog": [ {"time": "dün"} ]})", "generalLog[0].time"},
        {R"({"generalLog": [ {"enrollNumber": 268435456} ]})", "generalLog[0].enrollNumber"},
        {R"({"machineNumber": "1"})", "machineNumber: sayı olmalı"},
        {R"({"password": 1.5})", "password"},
        {R"({"clock": -1})", "clock"},
        {R"({"generalLog": {}})", "generalLog: bir dizi olmalı"},
        {R"({"enabled": 1})", "enabled"},
        {R"({"salt": "00112233"})", "salt: 32 onaltılık"},
        {R"({"salt": "zz112233445566778899aabbccddeeff"})", "salt"},
        {R"({"salt": 5})", "salt"},
        {R"([1])", "kök: bir nesne olmalı"},
        {R"({"machineNumber": )", "durum dosyası: konum"},
        {R"({"names": [ {"enrollNumber": 0} ]})", "names[0].enrollNumber"},
        {R"({"names": [ {"enrollNumber": 1}, {"enrollNumber": 1} ]})", "names[1].enrollNumber"},
        {R"({"names": [ {"enrollNumber": 1, "name": "ABCDEFGHIJKLMNOPQ"} ]})", "names[0].name"},
        {R"({"names": [ {"enrollNumber": 1, "name": "中"} ]})", "names[0].name"},
        {R"({"names": [ {"enrollNumber": 1, "bitmap": "AAAA"} ]})", "names[0].bitmap: 192"},
        {R"({"names": [ {"enrollNumber": 1, "bitmap": "!!"} ]})", "names[0].bitmap"},
        {R"({"companyName": {"kind": 2}})", "companyName.kind"},
        {R"({"companyName": {"kind": 1, "colour": 1}})", "companyName: bilinmeyen alan"},
    };
    for (const Case &c : cases) {
        State s;
        // The first case has a valid machineNumber of 1 ahead of the unknown member, so the 77
        // survives only if nothing is stored until the whole file has been accepted.
        s.machineNumber = 77;
        QString err;
        EXPECT_FALSE(stateFromJson(c.json, s, err)) << c.json;
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.mention))) << c.json << " -> " << err.toStdString();
        EXPECT_EQ(s.machineNumber, 77) << "a refused file leaves the state alone";
    }
}

TEST(FaultSpec, ParsesEveryFormAndRefusesTheRest)
{
    // A form that needs a number is refused without one, and zero-chunk, which takes none, is
    // refused with one. The type and value of a refused case are placeholders that are not
    // compared.
    struct Case {
        const char *spec;
        bool ok;
        Fault::Type type;
        int64_t value;
    } cases[] = {
        {"refuse:263", true, Fault::Type::Refuse, 263},
        {"drop-after:3", true, Fault::Type::DropAfter, 3},
        {"delay:250", true, Fault::Type::Delay, 250},
        {"corrupt:2", true, Fault::Type::Corrupt, 2},
        {"announce-extra:5", true, Fault::Type::AnnounceExtra, 5},
        {"announce-total:300001", true, Fault::Type::AnnounceTotal, 300001},
        {"zero-chunk", true, Fault::Type::ZeroChunk, 0},
        {"big-chunk:10", true, Fault::Type::BigChunk, 10},
        {"refuse", false, {}, 0},
        {"refuse:abc", false, {}, 0},
        {"drop-after:0", false, {}, 0},
        {"zero-chunk:1", false, {}, 0},
        {"explode:1", false, {}, 0},
        {"", false, {}, 0},
    };
    for (const Case &c : cases) {
        QString err;
        const auto f = parseFault(QString::fromUtf8(c.spec), &err);
        EXPECT_EQ(f.has_value(), c.ok) << c.spec;
        // Guards the access below, so a wrongly refused spec is reported as a failure instead of
        // reading an empty optional.
        if (f) {
            EXPECT_EQ(f->type, c.type) << c.spec;
            EXPECT_EQ(f->value, c.value) << c.spec;
        } else {
            EXPECT_FALSE(err.isEmpty());
        }
    }
}

TEST(StateJson, UsersReadBackTheSameWithTheirTemplatesPasswordsAndCards)
{
    State s;
    generateUsers(s, 4);
    // A user with a card and nothing else: no fingerprint and no password may appear when it is
    // read back.
    User only;
    only.privilege = 2;
    only.enabled = 255;
    only.card = 4294967295u;
    s.users.emplace(99999999, only);
    s.enrollWriteFormat = 7;
    // Four generated users with three enrollments each make 12, and the single card makes 13.
    EXPECT_EQ(enrollmentCount(s), 13u);
    // Generated cards go past 2^31 - 1, so a reader that went through a signed 32-bit number would
    // be caught.
    EXPECT_GT(*s.users.at(1).card, 2147483647u);
    State back;
    QString err;
    ASSERT_TRUE(stateFromJson(stateToJson(s), back, err)) << err.toStdString();
    EXPECT_EQ(back.users, s.users);
    // 7 is neither full nor short, so it has no word in the file and must still come back as the
    // number.
    EXPECT_EQ(back.enrollWriteFormat, 7);

    // The highest number is already 99999999, the last one allowed, so there is no room after it
    // and the lowest free numbers 5 and 6 are used. 4 + 1 + 2 gives the 7 users.
    generateUsers(back, 2); // after the highest while there is room, then the free numbers
    EXPECT_TRUE(back.users.count(5));
    EXPECT_TRUE(back.users.count(6));
    EXPECT_EQ(back.users.size(), 7u);
    for (const char *format : {"full", "short"}) {
        State f;
        ASSERT_TRUE(stateFromJson(QByteArray(R"({"enrollWriteFormat": ")") + format + "\"}", f, err));
        EXPECT_EQ(stateToJson(f).contains(QByteArray(R"("enrollWriteFormat": ")") + format + "\""), true);
    }
}

// A generated terminal holds only what it would take itself, so it can be copied whole to
// another terminal of its format; and its users have names.
TEST(GeneratedUsers, TemplatesInTheTerminalsFormatAndNamesFromTheNumber)
{
    for (const bool shortFormat : {false, true}) {
        SCOPED_TRACE(shortFormat ? "short" : "full");
        State s;
        s.enrollWriteFormat = shortFormat ? kWriteShort : kWriteFull;
        // User 3 has a name before any user is generated, to show that generating fills gaps and
        // overwrites nothing.
        s.names.push_back({3, QStringLiteral("Kendi Adı"), QByteArray(192, '\0')});
        generateUsers(s, 40);
        for (const auto &[enroll, u] : s.users) {
            ASSERT_TRUE(u.fingerprints[0].has_value()) << enroll;
            EXPECT_EQ(u.fingerprints[0]->shortFormat, shortFormat) << enroll;
            EXPECT_EQ(u.fingerprints[0]->bytes.size(), shortFormat ? 512 : 1420) << enroll;
        }
        // The kept name and 39 new ones; 41 would mean that user 3 got a second record.
        ASSERT_EQ(s.names.size(), 40u);
        EXPECT_EQ(s.names[0].name, "Kendi Adı") << "a name the state has is kept";
        // A second state without the kept name, to show that a generated name depends on the
        // number and not on what else the state holds.
        State again;
        again.enrollWriteFormat = s.enrollWriteFormat;
        generateUsers(again, 40);
        std::map<uint32_t, QString> byNumber;
        for (const NameRecord &n : again.names)
            byNumber[n.enrollNumber] = n.name;
        bool turkish = false, ascii = false;
        // Starts at 1 because record 0 is the kept name, which the generator did not make.
        for (std::size_t i = 1; i < s.names.size(); ++i) {
            const NameRecord &n = s.names[i];
            EXPECT_TRUE(n.name == byNumber[n.enrollNumber]) << "the same number, the same name: " << n.enrollNumber;
            // The last number has no successor in the map. The lookup then adds an empty name,
            // which still differs because generated names are not empty.
            EXPECT_TRUE(n.name != byNumber[n.enrollNumber + 1]) << "neighbours differ: " << n.enrollNumber;
            EXPECT_FALSE(n.name.isEmpty());
            // A new encoder for each name, so an error in one does not carry over to the next. The
            // display field counts windows-1254 bytes, not UTF-8 ones, and a character outside
            // that code page sets the error.
            QStringEncoder encoder("windows-1254");
            const QByteArray bytes = encoder.encode(n.name);
            EXPECT_FALSE(encoder.hasError()) << n.name.toStdString();
            EXPECT_LE(bytes.size(), kUserNameField) << n.name.toStdString();
            // Twelve bitmap bytes for each byte of the name field: 12 * 16 = 192.
            EXPECT_EQ(n.bitmap.size(), 12 * kUserNameField);
            bool plain = true;
            for (const QChar c : n.name)
                plain = plain && c.unicode() < 0x80;
            (plain ? ascii : turkish) = true;
        }
        // Both kinds must occur among the 39 names, so that a copy to another terminal exercises
        // Turkish letters as well as plain ones.
        EXPECT_TRUE(turkish && ascii);
        State back;
        QString err;
        ASSERT_TRUE(stateFromJson(stateToJson(s), back, err)) << err.toStdString();
        EXPECT_EQ(back.names, s.names);
    }
    // A format that takes no template: the generated ones are full.
    State none;
    none.enrollWriteFormat = 7;
    generateUsers(none, 1);
    EXPECT_FALSE(none.users.at(1).fingerprints[0]->shortFormat);
}

TEST(StateJson, UserErrorsNameTheMember)
{
    // A template of the right size for the full format, so the duplicate case fails on the
    // repeated backup number and not on its first entry. Under "short" the same bytes are wrong,
    // as that format wants 512.
    const QByteArray full = QByteArray(1420, 'x').toBase64();
    struct Case {
        QByteArray json;
        const char *mention;
    } cases[] = {
        {R"({"users": {}})", "users: bir dizi olmalı"},
        {R"({"users": [ {"enrollNumber": 0} ]})", "users[0].enrollNumber"},
        {R"({"users": [ {"enrollNumber": 100000000} ]})", "users[0].enrollNumber"},
        {R"({"users": [ {"enrollNumber": 5}, {"enrollNumber": 5} ]})", "users[1].enrollNumber: bu sicil"},
        {R"({"users": [ {"enrollNumber": 5, "name": "Ali"} ]})", "users[0]: bilinmeyen alan \"name\""},
        {R"({"users": [ {"enrollNumber": 5, "privilege": 256} ]})", "users[0].privilege"},
        {R"({"users": [ {"enrollNumber": 5, "card": 4294967296} ]})", "users[0].card"},
        {R"({"users": [ {"enrollNumber": 5, "password": -1} ]})", "users[0].password"},
        {R"({"users": [ {"enrollNumber": 5, "fingerprints": [ {"backup": 10} ]} ]})",
         "users[0].fingerprints[0].backup"},
        {R"({"users": [ {"enrollNumber": 5, "fingerprints": [ {"backup": 0, "template": ")" + full
             + R"("}, {"backup": 0, "template": ")" + full + R"("} ]} ]})",
         "users[0].fingerprints[1].backup: bu yedek"},
        {R"({"users": [ {"enrollNumber": 5, "fingerprints": [ {"backup": 0, "format": "short", "template": ")" + full
             + R"("} ]} ]})",
         "users[0].fingerprints[0].template: 512 baytlık"},
        {R"({"users": [ {"enrollNumber": 5, "fingerprints": [ {"backup": 0, "template": "!!"} ]} ]})",
         "users[0].fingerprints[0].template: 1420 baytlık"},
        {R"({"users": [ {"enrollNumber": 5, "fingerprints": [ {"backup": 0, "format": "long"} ]} ]})",
         "users[0].fingerprints[0].format"},
        {R"({"enrollWriteFormat": "half"})", "enrollWriteFormat"},
        {R"({"enrollWriteFormat": 1.5})", "enrollWriteFormat"},
    };
    for (const Case &c : cases) {
        State s;
        // As with the other members, a refused user list must not leave the state partly changed.
        s.machineNumber = 77;
        QString err;
        EXPECT_FALSE(stateFromJson(c.json, s, err)) << c.json.constData();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.mention))) << c.json.constData() << " -> " << err.toStdString();
        EXPECT_EQ(s.machineNumber, 77);
    }
}
