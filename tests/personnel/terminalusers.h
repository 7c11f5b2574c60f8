#pragma once
// Users of a simulated terminal for the personnel suites: full-format templates in the
// terminal form, passwords, cards and names.
#include "simulator/state.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace personneltest {

namespace sim = talvor::sim;

// 1,420 bytes in the terminal form, full format, different for every enroll and backup.
inline QByteArray fullTemplate(uint32_t enroll, uint8_t backup, uint8_t privilege)
{
    QByteArray b(1420, '\0');
    for (int i = 0; i < b.size(); ++i)
        b[i] = char((uint32_t(i) * 31u + enroll * 7u + backup * 13u) & 0xFFu);
    b[1] = char(privilege);
    b[3] = char(backup);
    for (int k = 0; k < 4; ++k)
        b[4 + k] = char((enroll >> (8 * k)) & 0xFFu);
    b[52] = 0; // never the short-format mark
    return b;
}

inline void addFingers(sim::User &u, uint32_t enroll, std::initializer_list<uint8_t> backups)
{
    for (uint8_t backup : backups)
        u.fingerprints[backup] = sim::Fingerprint{false, fullTemplate(enroll, backup, u.privilege)};
}

inline void addName(sim::State &s, uint32_t enroll, const QString &name)
{
    s.names.push_back(sim::NameRecord{enroll, name, QByteArray(12 * sim::kUserNameField, '\0')});
}

// User 5: two fingers, a password and a Turkish name; user 123456: a card above 2^31.
inline sim::State twoUsers(int32_t machine = 1)
{
    sim::State s;
    s.machineNumber = machine;
    sim::User five;
    five.privilege = 1;
    addFingers(five, 5, {0, 1});
    five.password = 1234;
    s.users.emplace(5, five);
    sim::User big;
    big.card = 4000000000u;
    s.users.emplace(123456, big);
    addName(s, 5, QStringLiteral("Şule Çınar"));
    return s;
}

// n users from 1, each with two fingers and a card, and a name.
inline sim::State manyUsers(uint32_t n)
{
    sim::State s;
    for (uint32_t enroll = 1; enroll <= n; ++enroll) {
        sim::User u;
        addFingers(u, enroll, {0, 1});
        u.card = 0x80000000u + enroll;
        s.users.emplace(enroll, std::move(u));
        addName(s, enroll, QStringLiteral("Kişi %1").arg(enroll));
    }
    return s;
}

} // namespace personneltest
