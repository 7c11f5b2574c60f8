// The name commands: a user's name with its bitmap, the company name.
#include "dispatch.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace talvor::sim {

namespace codec = quorvil::codec;

namespace {

// The blocks of the sets: enroll number or kind, the field, 2 zero bytes, the bitmap's two
// bands; a read sends the field and 2 zero bytes.
constexpr std::size_t kUserBlock = 4 + kUserNameField + 2 + 12 * kUserNameField;          // 214
constexpr std::size_t kCompanyBlock = 2 + kCompanyNameField + 2 + 12 * kCompanyNameField; // 264
static_assert(codec::takesBlock(codec::CommandCode::SetUserName, kUserBlock, true));
static_assert(codec::takesBlock(codec::CommandCode::SetCompanyName, kCompanyBlock, true));
static_assert(codec::answersAfter(codec::CommandCode::GetUserName, kUserNameField + 2));
static_assert(codec::answersAfter(codec::CommandCode::GetCompanyName, kCompanyNameField + 2));

// The field text as kept: decoded from the terminal's code page up to the first zero,
// trailing spaces dropped (they are put back when it is sent).
QString fieldText(std::span<const uint8_t> field)
{
    const auto end = std::find(field.begin(), field.end(), uint8_t(0));
    QStringDecoder decoder("windows-1254");
    QString text = decoder.decode(QByteArrayView(field.data(), end - field.begin()));
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

// The stored field and its two trailing zero bytes, as a name read sends them.
void sendField(Terminal &t, const QString &name, int field)
{
    std::vector<uint8_t> out(std::size_t(field + 2), 0);
    if (!name.isEmpty()) {
        QStringEncoder encoder("windows-1254");
        const QByteArray bytes = encoder.encode(name);
        std::fill(out.begin(), out.begin() + field, uint8_t(' '));
        std::copy_n(bytes.begin(), std::min<qsizetype>(bytes.size(), field), out.begin());
    }
    t.reply(1, 0);
    t.data(out);
}

void show(Terminal &t, const DisplayedName &shown)
{
    if (t.config().display)
        t.config().display(shown);
}

Outcome userNameReceived(Terminal &t, const codec::Command &, std::span<const uint8_t> block)
{
    const uint32_t enroll = codec::getU32(block.data());
    if (enroll < 1 || enroll > 99999999)
        return Outcome::Refused;
    NameRecord n{enroll, fieldText(block.subspan(4, kUserNameField)),
                 QByteArray(reinterpret_cast<const char *>(block.data() + 22), 12 * kUserNameField)};
    auto &names = t.state().names;
    const auto it =
        std::find_if(names.begin(), names.end(), [&](const NameRecord &r) { return r.enrollNumber == enroll; });
    if (it != names.end())
        *it = n;
    else
        names.push_back(n);
    show(t, {false, enroll, n.name, n.bitmap});
    t.reply(1, 0);
    return Outcome::Changed;
}

Outcome companyNameReceived(Terminal &t, const codec::Command &, std::span<const uint8_t> block)
{
    const uint16_t kind = codec::getU16(block.data());
    if (kind > 1)
        return Outcome::Refused;
    State &s = t.state();
    s.companyKind = kind;
    s.companyName = {0, fieldText(block.subspan(2, kCompanyNameField)),
                     QByteArray(reinterpret_cast<const char *>(block.data() + 24), 12 * kCompanyNameField)};
    show(t, {true, 0, s.companyName.name, s.companyName.bitmap});
    t.reply(1, 0);
    return Outcome::Changed;
}

// 282: a user without a stored name reads as an empty one.
Outcome getUserName(Terminal &t, const codec::Command &cmd)
{
    if (cmd.param2 < 1 || cmd.param2 > 99999999)
        return Outcome::Refused;
    const auto &names = t.state().names;
    const auto it = std::find_if(names.begin(), names.end(),
                                 [&](const NameRecord &r) { return r.enrollNumber == uint32_t(cmd.param2); });
    sendField(t, it != names.end() ? it->name : QString(), kUserNameField);
    return Outcome::Unchanged;
}

Outcome setUserName(Terminal &t, const codec::Command &cmd)
{
    t.expectHostBlock(cmd, userNameReceived);
    return Outcome::Unchanged;
}

Outcome getCompanyName(Terminal &t, const codec::Command &)
{
    sendField(t, t.state().companyKind == 1 ? t.state().companyName.name : QString(), kCompanyNameField);
    return Outcome::Unchanged;
}

Outcome setCompanyName(Terminal &t, const codec::Command &cmd)
{
    t.expectHostBlock(cmd, companyNameReceived);
    return Outcome::Unchanged;
}

} // namespace

void addNameCommands(CommandTable &table)
{
    table.add(codec::CommandCode::GetUserName, getUserName);
    table.add(codec::CommandCode::SetUserName, setUserName);
    table.add(codec::CommandCode::GetCompanyName, getCompanyName);
    table.add(codec::CommandCode::SetCompanyName, setCompanyName);
}

} // namespace talvor::sim
