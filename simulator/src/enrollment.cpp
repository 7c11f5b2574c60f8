// The enrollment commands: one enrollment read, written or deleted, a user's enabled
// byte and privilege, the user list, and clearing enrollments or managers.
#include "dispatch.h"

#include <algorithm>
#include <iterator>
#include <set>

namespace talvor::sim {

namespace codec = quorvil::codec;

// Privilege and the enabled byte do not count, so a user with neither template, password nor card
// is empty, and dropIfEmpty erases it.
bool User::empty() const
{
    return !password && !card
           && std::none_of(fingerprints.begin(), fingerprints.end(), [](const auto &f) { return f.has_value(); });
}

// Counts one for each template, password and card, the same units userList sends as records. A
// user with two templates and a card counts 3. setEnrollment compares this sum with the capacity.
std::size_t enrollmentCount(const State &state)
{
    std::size_t n = 0;
    for (const auto &[enroll, u] : state.users)
        n += std::size_t(std::count_if(u.fingerprints.begin(), u.fingerprints.end(),
                                       [](const auto &f) { return f.has_value(); }))
             + (u.password ? 1 : 0) + (u.card ? 1 : 0);
    return n;
}

namespace {

constexpr std::size_t kFullSize = 1420;
constexpr std::size_t kShortSize = 512;
constexpr uint32_t kShortMark = 0x24406083u;
constexpr int32_t kBackupsPerUser = 10;
constexpr std::size_t kNumberSize = 4; // a password or card number
static_assert(codec::answersAfter(codec::CommandCode::GetEnrollData, kNumberSize));
constexpr uint32_t kMaxEnroll = 99999999; // what 277 answers: the templates a user can hold

// The enrollment key of 257, 258 (fingerprints), 259 (sub-code 1), 269 and 273.
uint32_t keyEnroll(int32_t key) { return static_cast<uint32_t>(key) & 0x0FFFFFFFu; }
// The top four bits of the key, so the result can be 0 to 15 and callers check it against 9 before
// indexing the fingerprints. Key 0x30000007 is backup 3 of user 7. The cast comes before the shift
// so that a key with its top bit set does not turn into a negative number.
uint32_t keyBackup(int32_t key) { return static_cast<uint32_t>(key) >> 28; }

// The pointer leads into the map and is valid until that user is erased; null when there is no
// such user.
User *findUser(State &s, uint32_t enroll)
{
    const auto it = s.users.find(enroll);
    return it == s.users.end() ? nullptr : &it->second;
}

// Called after each deletion so that no user stays behind without an enrollment. Pointers and
// references to the user are dead once it has been erased.
void dropIfEmpty(State &s, uint32_t enroll)
{
    const auto it = s.users.find(enroll);
    if (it != s.users.end() && it->second.empty())
        s.users.erase(it);
}

// Parameter 1 picks what is read: 1 a template, 2 the password, 3 the card. Everything is checked
// before the first reply, because a refusal must go out in place of an answer, not after one.
Outcome getEnrollment(Terminal &t, const codec::Command &cmd)
{
    State &s = t.state();
    if (cmd.param1 == 1) {
        const User *u = findUser(s, keyEnroll(cmd.param2));
        const uint32_t backup = keyBackup(cmd.param2);
        if (!u || backup > 9 || !u->fingerprints[backup])
            return Outcome::Refused;
        const Fingerprint &f = *u->fingerprints[backup];
        // The reply carries the privilege in its low bits and marks a short template with 0x5A00:
        // privilege 3 gives 0x5A03 for a short template and 3 for a full one.
        t.reply(1, u->privilege | (f.shortFormat ? 0x5A00 : 0));
        t.dataEx(std::span(reinterpret_cast<const uint8_t *>(f.bytes.constData()), std::size_t(f.bytes.size())));
        return Outcome::Unchanged;
    }
    if (cmd.param1 != 2 && cmd.param1 != 3)
        return Outcome::Refused;
    // Passwords and cards have no backup number, so the whole parameter is the enroll number and
    // is not split as a key.
    const User *u = findUser(s, static_cast<uint32_t>(cmd.param2));
    const std::optional<uint32_t> value = !u ? std::nullopt : cmd.param1 == 2 ? u->password : u->card;
    if (!value)
        return Outcome::Refused;
    uint8_t b[kNumberSize];
    codec::putU32(b, *value);
    t.reply(1, u->privilege);
    t.data(b);
    return Outcome::Unchanged;
}

// 258's parameter 1: privilege × 16 + kind (1 fingerprint, 2 password, 3 card).
int32_t writePrivilege(const codec::Command &cmd) { return cmd.param1 >> 4; }
// With parameter 1 at 50, which is 3 × 16 + 2, the kind is 2 (password) and the privilege 3.
int32_t writeKind(const codec::Command &cmd) { return cmd.param1 & 15; }

// Creates the user if it is not there yet. The privilege is the user's, not the single
// enrollment's, so each write replaces it for an existing user too.
User &userFor(State &s, uint32_t enroll, int32_t privilege)
{
    User &u = s.users[enroll];
    u.privilege = static_cast<uint8_t>(privilege);
    return u;
}

// Second half of a template write, run once the block has come. It relies on setEnrollment having
// checked the key: the backup number indexes the fingerprints here without another test.
Outcome storeTemplate(Terminal &t, const codec::Command &cmd, std::span<const uint8_t> data)
{
    Fingerprint f;
    // Only the block's size tells the format; setEnrollment waits for either 512 or 1420 bytes.
    f.shortFormat = data.size() == kShortSize;
    f.bytes = QByteArray(reinterpret_cast<const char *>(data.data()), qsizetype(data.size()));
    userFor(t.state(), keyEnroll(cmd.param2), writePrivilege(cmd)).fingerprints[keyBackup(cmd.param2)] = f;
    t.reply(1, 0);
    return Outcome::Changed;
}

// Second half of a password or card write. The command is the one setEnrollment accepted, so the
// kind can only be 2 or 3 here, and the four bytes read are the ones it waited for.
Outcome storeNumber(Terminal &t, const codec::Command &cmd, std::span<const uint8_t> data)
{
    User &u = userFor(t.state(), static_cast<uint32_t>(cmd.param2), writePrivilege(cmd));
    (writeKind(cmd) == 2 ? u.password : u.card) = codec::getU32(data.data());
    t.reply(1, 0);
    return Outcome::Changed;
}

// First half of a write: it checks the command, answers, and names the function that stores the
// block that follows. Nothing is stored yet, which is why it returns Unchanged; storeTemplate or
// storeNumber reports the change.
Outcome setEnrollment(Terminal &t, const codec::Command &cmd)
{
    State &s = t.state();
    const int32_t kind = writeKind(cmd);
    // The sign is tested by itself because a negative parameter shifted right stays negative and
    // would pass the test against 3.
    if (cmd.param1 < 0 || writePrivilege(cmd) > 3 || kind < 1 || kind > 3)
        return Outcome::Refused;
    const uint32_t enroll = kind == 1 ? keyEnroll(cmd.param2) : static_cast<uint32_t>(cmd.param2);
    const uint32_t backup = kind == 1 ? keyBackup(cmd.param2) : 0;
    // Zero is no enroll number. The upper limit matters most for kinds 2 and 3, whose number may
    // use all 32 bits of the parameter.
    if (enroll == 0 || enroll > kMaxEnroll || backup > 9)
        return Outcome::Refused;
    const User *u = findUser(s, enroll);
    const bool present = u
                         && (kind == 1   ? u->fingerprints[backup].has_value()
                             : kind == 2 ? u->password.has_value()
                                         : u->card.has_value());
    // Capacity stops only additions. Writing over a template, password or card that is already
    // there leaves the count as it was, so it goes through on a full terminal.
    if (!present && enrollmentCount(s) >= kEnrollmentCapacity) {
        t.reply(2, 0); // full
        return Outcome::Unchanged;
    }
    // Numbers are four bytes in a plain frame, whereas templates come as an Ex block.
    if (kind != 1) {
        t.reply(1, 0);
        t.expectData(kNumberSize, false, storeNumber);
        return Outcome::Unchanged;
    }
    // The value tells the host which template format to send, and the wait set up next is for
    // exactly that size.
    t.reply(1, s.enrollWriteFormat);
    if (s.enrollWriteFormat == kWriteFull)
        t.expectData(kFullSize, true, storeTemplate);
    else if (s.enrollWriteFormat == kWriteShort)
        t.expectData(kShortSize, true, storeTemplate);
    return Outcome::Unchanged;
}

// Parameter 1 selects the part: 1 one template, 2 the password, 3 the card, 4 the whole user, 5
// all templates. Only case 1 packs a backup number into parameter 2; the others take it whole as
// the enroll number.
Outcome deleteEnrollment(Terminal &t, const codec::Command &cmd)
{
    State &s = t.state();
    const uint32_t enroll = cmd.param1 == 1 ? keyEnroll(cmd.param2) : static_cast<uint32_t>(cmd.param2);
    User *u = findUser(s, enroll);
    if (!u)
        return Outcome::Refused;
    switch (cmd.param1) {
    case 1: {
        const uint32_t backup = keyBackup(cmd.param2);
        if (backup > 9 || !u->fingerprints[backup])
            return Outcome::Refused;
        u->fingerprints[backup].reset();
        // Status 2: done, and that was the user's last enrollment.
        const bool last = u->empty();
        // This may erase the user, leaving u dangling, so whether it was the last enrollment is
        // worked out beforehand.
        dropIfEmpty(s, enroll);
        t.reply(last ? 2 : 1, 0);
        return Outcome::Changed;
    }
    case 2:
    case 3: {
        std::optional<uint32_t> &v = cmd.param1 == 2 ? u->password : u->card;
        if (!v)
            return Outcome::Refused;
        v.reset();
        break;
    }
    // Password and card stay. A user who had only templates is dropped after the switch. Unlike
    // the single delete, this succeeds even when there was no template to remove.
    case 5: // every template
        for (auto &f : u->fingerprints)
            f.reset();
        break;
    // Resetting the user makes it empty, and the shared dropIfEmpty below then takes it out of the
    // map.
    case 4: // the whole user
        *u = User{};
        break;
    default: return Outcome::Refused;
    }
    dropIfEmpty(s, enroll);
    t.reply(1, 0);
    return Outcome::Changed;
}

// The parameter is read as a key, so its top four bits are ignored and the byte applies to the
// whole user whatever backup number the host sends.
Outcome enableUser(Terminal &t, const codec::Command &cmd)
{
    User *u = findUser(t.state(), keyEnroll(cmd.param2));
    if (!u)
        return Outcome::Refused;
    u->enabled = static_cast<uint8_t>(cmd.param1); // the byte as the host sent it
    t.reply(1, 0);
    return Outcome::Changed;
}

// Changes only users that exist, unlike a write through userFor. The range 0 to 3 is the one
// setEnrollment accepts as well.
Outcome modifyPrivilege(Terminal &t, const codec::Command &cmd)
{
    User *u = findUser(t.state(), keyEnroll(cmd.param2));
    if (!u || cmd.param1 < 0 || cmd.param1 > 3)
        return Outcome::Refused;
    u->privilege = static_cast<uint8_t>(cmd.param1);
    t.reply(1, 0);
    return Outcome::Changed;
}

// Eight bytes: enroll number in 0 to 3, zero in 4, then backup, privilege and enabled. Privilege
// and enabled are repeated in every record of the same user.
void putUserRecord(std::vector<uint8_t> &out, uint32_t enroll, uint32_t backup, const User &u)
{
    uint8_t b[8] = {};
    codec::putU32(b, enroll);
    b[5] = static_cast<uint8_t>(backup);
    b[6] = u.privilege;
    b[7] = u.enabled;
    out.insert(out.end(), b, b + 8);
}

// (0, 0): the number of enrollments. (n, k): up to k records from record n (1 is the
// first), at most --chunk of them; one record per template, password and card, users by
// enroll number.
Outcome userList(Terminal &t, const codec::Command &cmd)
{
    const State &s = t.state();
    const std::size_t total = enrollmentCount(s);
    if (cmd.param1 == 0 && cmd.param2 == 0) {
        t.reply(1, static_cast<int32_t>(total));
        return Outcome::Unchanged;
    }
    if (cmd.param1 < 1 || cmd.param2 < 0)
        return Outcome::Refused;
    // The host counts records from 1, the loop below from 0.
    const std::size_t first = static_cast<std::size_t>(cmd.param1) - 1;
    // With 2500 records and a chunk of 1000, (2001, 1000) gives first 2000 and want 500. A start
    // beyond the end gives 0 rather than an underflow, and the host gets a reply of 0 with an
    // empty block.
    const std::size_t want = std::min<std::size_t>(
        {static_cast<std::size_t>(cmd.param2), t.config().chunk, first < total ? total - first : 0});
    std::vector<uint8_t> out;
    out.reserve(want * 8);
    std::size_t index = 0;
    for (const auto &entry : s.users) {
        const uint32_t enroll = entry.first;
        const User &u = entry.second;
        // Numbers the records across all users and copies those inside the window. The index must
        // advance for skipped records too, or the next request would not continue where this one
        // ended.
        const auto take = [&](uint32_t backup) {
            if (index >= first && index < first + want)
                putUserRecord(out, enroll, backup, u);
            ++index;
        };
        for (uint32_t b = 0; b < u.fingerprints.size(); ++b)
            if (u.fingerprints[b])
                take(b);
        // Backups 0 to 9 are templates, so 10 and 11 mark the password and the card.
        if (u.password)
            take(10);
        if (u.card)
            take(11);
        // The window is full, or was empty from the start; later users cannot add to it.
        if (index >= first + want)
            break;
    }
    t.reply(1, static_cast<int32_t>(want));
    t.dataEx(out);
    return Outcome::Unchanged;
}

Outcome backupNumber(Terminal &t, const codec::Command &)
{
    t.reply(1, kBackupsPerUser);
    return Outcome::Unchanged;
}

Outcome clearEnrollments(Terminal &t, const codec::Command &)
{
    t.state().users.clear();
    t.reply(1, 0);
    return Outcome::Changed;
}

// Takes the privilege from every user but keeps the users and their enrollments.
Outcome benumbManagers(Terminal &t, const codec::Command &)
{
    for (auto &[enroll, u] : t.state().users)
        u.privilege = 0;
    t.reply(1, 0);
    return Outcome::Changed;
}

// A template of the given format with its header fields, the rest varying with the user.
QByteArray generatedTemplate(uint32_t enroll, uint32_t backup, uint8_t privilege, bool shortFormat)
{
    QByteArray b(shortFormat ? qsizetype(kShortSize) : qsizetype(kFullSize), '\0');
    // The seed depends only on enroll number and backup, so the same user gets the same bytes in
    // every run. The unsigned arithmetic is meant to wrap.
    uint32_t x = enroll * 2654435761u + backup + 1;
    for (auto &c : b) {
        x = x * 1103515245u + 12345u;
        // The high byte is taken because the low bits of such a generator repeat after a few
        // steps.
        c = static_cast<char>(x >> 24);
    }
    auto *p = reinterpret_cast<uint8_t *>(b.data());
    if (shortFormat) {
        // The header is written after the filling loop, which would otherwise overwrite it.
        codec::putU32(p + 52, kShortMark);
        p[45] = privilege;
        p[47] = static_cast<uint8_t>(backup);
        codec::putU32(p + 48, enroll);
    } else {
        // Random bytes could happen to equal the short mark at this offset; flipping one bit keeps
        // a full template from carrying it.
        if (codec::getU32(p + 52) == kShortMark)
            p[52] ^= 1;
        p[1] = privilege;
        p[3] = static_cast<uint8_t>(backup);
        codec::putU32(p + 4, enroll);
    }
    return b;
}

// Given names and surnames, Turkish and plain ASCII mixed; every pair fits the 16-byte
// field in windows-1254.
const char16_t *const kGivenNames[] = {u"Ayşe",  u"Mehmet", u"Ali",   u"Zeynep", u"Çağrı", u"Deniz", u"Gül",
                                       u"Emre",  u"Şule",   u"Can",   u"Özge",   u"Murat", u"İpek",  u"Ece",
                                       u"Hakan", u"Ümit",   u"Selin", u"Burak",  u"Ilgın", u"Kaan"};
const char16_t *const kSurnames[] = {u"Yılmaz", u"Kaya",  u"Demir", u"Şahin", u"Çelik", u"Aydın", u"Öztürk",
                                     u"Arslan", u"Doğan", u"Koç",   u"Er",    u"Acar",  u"Güneş", u"Polat",
                                     u"Tekin",  u"Uçar",  u"Başak", u"Kurt",  u"Ateş",  u"Bulut", u"Sarı"};

// The same number always gets the same name; neighbours get different ones.
QString generatedName(uint32_t enroll)
{
    constexpr std::size_t given = std::size(kGivenNames), surnames = std::size(kSurnames);
    QString name = QString::fromUtf16(kGivenNames[enroll % given]) + u' '
                   + QString::fromUtf16(kSurnames[(enroll / given + enroll) % surnames]);
    return name.left(kUserNameField).trimmed();
}

} // namespace

void generateUsers(State &state, uint32_t count)
{
    // Templates in the format the terminal itself takes, so what it holds can be copied
    // whole to another terminal of that format.
    const bool shortFormat = state.enrollWriteFormat == kWriteShort;
    // Names are kept apart from users, so a number may have a name before it has a user.
    std::set<uint32_t> named;
    for (const NameRecord &n : state.names)
        named.insert(n.enrollNumber);
    // After the highest number while there is room, then the free ones from 1.
    uint32_t next = state.users.empty() ? 1 : state.users.rbegin()->first + 1;
    for (uint32_t i = 0; i < count; ++i) {
        // Past the limit the search restarts at 1 and steps over numbers in use. If the highest
        // user is 99999999, next starts at 100000000, becomes 1 and moves on to the first gap. It
        // ends only if a free number exists.
        while (next > kMaxEnroll || state.users.count(next))
            next = next > kMaxEnroll ? 1 : next + 1;
        const uint32_t enroll = next++;
        User u;
        // The first of each fifty users generated gets privilege 3: i = 0, 50, 100 and so on.
        u.privilege = i % 50 == 0 ? 3 : 0;
        u.fingerprints[0] = Fingerprint{shortFormat, generatedTemplate(enroll, 0, u.privilege, shortFormat)};
        // Stays within 1000 to 9999, four digits: user 7 gets 1007, user 9000 gets 1000.
        u.password = 1000 + enroll % 9000;
        u.card = 0x80000000u + enroll; // above 2,147,483,647: 32-bit patterns travel unchanged
        state.users.emplace(enroll, std::move(u));
        // A generated name replaces none the state already has for that number.
        if (!named.count(enroll))
            state.names.push_back(NameRecord{enroll, generatedName(enroll), QByteArray(12 * kUserNameField, '\0')});
    }
}

// Each code may be entered once in the whole table; add throws for a second handler, also when the
// first came from another family.
void addEnrollmentCommands(CommandTable &table)
{
    table.add(codec::CommandCode::GetEnrollData, getEnrollment);
    table.add(codec::CommandCode::SetEnrollData, setEnrollment);
    table.add(codec::CommandCode::DeleteEnrollData, deleteEnrollment);
    table.add(codec::CommandCode::EnableUser, enableUser);
    table.add(codec::CommandCode::ModifyPrivilege, modifyPrivilege);
    table.add(codec::CommandCode::ReadAllUserID, userList);
    table.add(codec::CommandCode::GetBackupNumber, backupNumber);
    table.add(codec::CommandCode::EmptyEnrollData, clearEnrollments);
    table.add(codec::CommandCode::BenumbAllManager, benumbManagers);
}

} // namespace talvor::sim
