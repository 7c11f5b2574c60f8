// The enrollment family against the simulated terminal over a real loopback socket and
// the real link library.
#include "simulatedterminal.h"
#include "simulator/simulator.h"
#include "vordek/enrollment.h"
#include "vordek/vordek.h"

#include <gtest/gtest.h>

#include <memory>

using automation::IntArray;
using automation::Variant;
using vordek::VORDEK;
namespace sim = talvor::sim;

namespace {

class Users : public SimulatedTerminal {
protected:
    Users()
        : SimulatedTerminal("2000")
    {}
    // The state is taken by value, so a test can keep its own copy, change it and start again from
    // it, without what earlier calls wrote to the terminal. chunk caps the enrollments in one
    // answer; the default of 1000 is above the 500 asked for at a time, so only a smaller value
    // makes answers fall short.
    void start(sim::State state, uint32_t chunk = 1000)
    {
        sim::Config config;
        config.state = std::move(state);
        config.chunk = chunk;
        startTerminal(std::move(config));
    }

    struct Entry {
        int32_t enroll = 0, eMachine = 0, backup = 0, privilege = 0, enable = 0;
    };
    // ReadAllUserID has to come first: it fetches the list that GetAllUserID then hands out one
    // entry per call until it returns false.
    std::vector<Entry> list()
    {
        std::vector<Entry> out;
        // EXPECT rather than ASSERT, because gtest's fatal assertions can't be used in a function
        // that returns a value.
        EXPECT_TRUE(control.ReadAllUserID(1));
        Entry e;
        while (control.GetAllUserID(1, e.enroll, e.eMachine, e.backup, e.privilege, e.enable))
            out.push_back(e);
        // Error 6 marks the ordinary end of the list. A failed read leaves 5 instead, so this
        // check keeps a broken-off list from passing as a complete one.
        EXPECT_EQ(error(), 6);
        return out;
    }

    VORDEK control;
    std::unique_ptr<sim::Simulator> terminal;
};

// The caller form of a stored template, as GetEnrollData must deliver it.
std::vector<int32_t> callerForm(const QByteArray &stored)
{
    // Zero-filled before the copy, so a template shorter than the buffer is padded with zeros, and
    // the padding is scrambled with the rest. The copy has no bounds check: stored must not be
    // longer than EnrollBytes.
    vordek::EnrollBytes b{};
    std::copy(stored.begin(), stored.end(), b.begin());
    vordek::scrambleEnrollData(b);
    std::vector<int32_t> out(vordek::kEnrollDataWords);
    // Each word takes four bytes, lowest first: 01 02 03 04 becomes 0x04030201. The bytes are
    // widened to uint32_t before shifting so that a top byte of 0x80 or more doesn't shift into
    // the sign of an int.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = int32_t(uint32_t(b[4 * i]) | uint32_t(b[4 * i + 1]) << 8 | uint32_t(b[4 * i + 2]) << 16
                         | uint32_t(b[4 * i + 3]) << 24);
    return out;
}

sim::State generated(uint32_t users)
{
    sim::State s;
    sim::generateUsers(s, users);
    return s;
}

} // namespace

TEST_F(Users, EveryGeneratedEnrollmentReadsBackAsStored)
{
    start(generated(40), 1000);
    const sim::State stored = now();
    const std::vector<Entry> entries = list();
    // Each generated user has three enrollments, a template at backup 0, a password at 10 and a
    // card at 11, so 40 users give 120.
    ASSERT_EQ(entries.size(), 120u);
    for (const Entry &e : entries) {
        // User 7 with backup 11 traces as 711.
        SCOPED_TRACE(e.enroll * 100 + e.backup);
        const sim::User &u = stored.users.at(uint32_t(e.enroll));
        EXPECT_EQ(e.privilege, u.privilege);
        EXPECT_EQ(e.enable, 1);
        EXPECT_EQ(e.eMachine, 1);
        Variant data;
        // Starts at -1 so that a call which leaves privilege unset can't match a stored one.
        int32_t privilege = -1, password = 0;
        ASSERT_TRUE(control.GetEnrollData(1, e.enroll, e.eMachine, e.backup, privilege, data, password));
        EXPECT_EQ(error(), 0);
        EXPECT_EQ(privilege, u.privilege);
        if (e.backup == 10) {
            EXPECT_EQ(uint32_t(password), *u.password);
        } else if (e.backup == 11) {
            EXPECT_EQ(uint32_t(password), *u.card); // above 2,147,483,647, unchanged
            EXPECT_GT(*u.card, 2147483647u);
        } else {
            // A short template's missing bytes arrive as zero in the terminal form.
            EXPECT_EQ(data, Variant(IntArray{0, callerForm(u.fingerprints[std::size_t(e.backup)]->bytes)}));
        }
    }
}

TEST_F(Users, TemplatesWrittenInTheFormatTheTerminalAsksFor)
{
    sim::State s = generated(2); // full templates, as the terminal takes them
    sim::State shortTerminal;
    // Set before generateUsers runs, since the generated templates follow the state's write
    // format.
    shortTerminal.enrollWriteFormat = sim::kWriteShort;
    sim::generateUsers(shortTerminal, 2);
    s.users.at(2) = shortTerminal.users.at(2); // user 2's template from a short-format terminal
    start(s);
    Variant full, shortOne;
    int32_t privilege = 0, password = 0;
    ASSERT_TRUE(control.GetEnrollData(1, 1, 1, 0, privilege, full, password));
    ASSERT_TRUE(control.GetEnrollData(1, 2, 1, 0, privilege, shortOne, password));

    // Full: copied byte for byte under the new number.
    ASSERT_TRUE(control.SetEnrollData(1, 500, 1, 3, 2, full, 0));
    EXPECT_EQ(error(), 0);
    const sim::State after = now();
    // Stops the test here if the user is missing, because at() below would throw.
    ASSERT_TRUE(after.users.count(500));
    EXPECT_EQ(after.users.at(500).privilege, 2);
    EXPECT_EQ(after.users.at(500).fingerprints[3], after.users.at(1).fingerprints[0]);
    // The short one refused where the full format is wanted: nothing stored.
    EXPECT_FALSE(control.SetEnrollData(1, 501, 1, 0, 0, shortOne, 0));
    EXPECT_EQ(error(), 5);
    EXPECT_FALSE(now().users.count(501));
    // The link is still in step after a refusal.
    EXPECT_EQ(control.GetBackupNumber(1), 10);

    // s still holds only its two generated users; user 500 went to the previous terminal. Now the
    // roles swap: the short template is accepted and the full one refused.
    s.enrollWriteFormat = sim::kWriteShort;
    start(s);
    ASSERT_TRUE(control.SetEnrollData(1, 600, 1, 21, 1, shortOne, 0)); // 21 is backup 1
    const QByteArray kept = now().users.at(600).fingerprints[1]->bytes;
    ASSERT_EQ(kept.size(), 512);
    EXPECT_EQ(uint8_t(kept[45]), 1);
    EXPECT_EQ(uint8_t(kept[47]), 1);
    // The number is stored low byte first: 0x58 and 0x02 give 88 + 2 * 256 = 600, the number
    // written to and not user 2, from whom the template was read.
    EXPECT_EQ(uint8_t(kept[48]) | uint8_t(kept[49]) << 8, 600);
    EXPECT_FALSE(control.SetEnrollData(1, 601, 1, 0, 0, full, 0));
    EXPECT_EQ(error(), 5);

    s.enrollWriteFormat = 5;
    start(s);
    // With this format the call returns true although nothing is stored, so only the terminal's
    // state shows the outcome.
    EXPECT_TRUE(control.SetEnrollData(1, 700, 1, 0, 0, full, 0));
    EXPECT_FALSE(now().users.count(700));
}

TEST_F(Users, PasswordsCardsAndTheUsersFlags)
{
    start(sim::State{});
    EXPECT_TRUE(control.ReadAllUserID(1));
    EXPECT_EQ(error(), 6);
    // The card number passes through a signed parameter as -1294967296; casting back to uint32_t
    // restores 3000000000.
    ASSERT_TRUE(control.SetEnrollData(1, 9, 1, 11, 3, Variant(), int32_t(3000000000u)));
    ASSERT_TRUE(control.SetEnrollData(1, 9, 1, 10, 3, Variant(), 4321));
    EXPECT_EQ(*now().users.at(9).card, 3000000000u);
    int32_t privilege = 0, password = 0;
    Variant data;
    ASSERT_TRUE(control.GetEnrollData(1, 9, 1, 11, privilege, data, password));
    EXPECT_EQ(uint32_t(password), 3000000000u);
    EXPECT_EQ(privilege, 3);

    ASSERT_TRUE(control.EnableUser(1, 9, 1, 10, 0));
    ASSERT_TRUE(control.ModifyPrivilege(1, 9, 1, 10, 1));
    auto entries = list();
    ASSERT_EQ(entries.size(), 2u);
    // The card was written first, yet the password is listed first: entries come in backup order,
    // not in order of writing.
    EXPECT_EQ(entries[0].backup, 10);
    EXPECT_EQ(entries[1].backup, 11);
    EXPECT_EQ(entries[0].enable, 1); // the kept 0, plus 1
    EXPECT_EQ(entries[0].privilege, 1);
    ASSERT_TRUE(control.EnableUser(1, 9, 1, 10, 1));
    EXPECT_EQ(list()[0].enable, 2);
    EXPECT_TRUE(control.BenumbAllManager(1));
    EXPECT_EQ(now().users.at(9).privilege, 0);

    // A missing enrollment is refused and leaves the link ready, its block unread.
    EXPECT_FALSE(control.GetEnrollData(1, 10, 1, 10, privilege, data, password));
    EXPECT_EQ(error(), 5);
    // User 9 exists but has no backup 4; the answer is the same as for an unknown user.
    EXPECT_FALSE(control.GetEnrollData(1, 9, 1, 4, privilege, data, password));
    EXPECT_EQ(error(), 5);
    EXPECT_FALSE(control.EnableUser(1, 10, 1, 0, 1));
    EXPECT_EQ(error(), 5);
    EXPECT_EQ(control.GetBackupNumber(1), 10);
    EXPECT_EQ(error(), 0);
}

TEST_F(Users, DeletingAndClearing)
{
    start(generated(3));
    EXPECT_TRUE(control.DeleteEnrollData(1, 1, 1, 10));
    EXPECT_EQ(error(), 0);
    EXPECT_FALSE(now().users.at(1).password);
    EXPECT_FALSE(control.DeleteEnrollData(1, 1, 1, 10)); // gone already
    EXPECT_EQ(error(), 5);
    EXPECT_TRUE(control.DeleteEnrollData(1, 1, 1, 11));
    // The user's last enrollment: deleted, reported with status 2.
    EXPECT_TRUE(control.DeleteEnrollData(1, 1, 1, 0));
    // The same 5 follows a refusal, so the return value has to be looked at first: true with 5
    // means the enrollment was deleted.
    EXPECT_EQ(error(), 5);
    EXPECT_FALSE(now().users.count(1));
    EXPECT_TRUE(control.DeleteEnrollData(1, 2, 1, 12)); // every template
    EXPECT_FALSE(now().users.at(2).fingerprints[0]);
    EXPECT_TRUE(now().users.at(2).card.has_value());
    EXPECT_TRUE(control.DeleteEnrollData(1, 2, 1, 13)); // the whole user
    EXPECT_FALSE(now().users.count(2));
    // Only user 3 is left, with all three enrollments.
    EXPECT_EQ(list().size(), 3u);
    EXPECT_TRUE(control.EmptyEnrollData(1));
    EXPECT_TRUE(now().users.empty());
    EXPECT_TRUE(control.ReadAllUserID(1));
    EXPECT_EQ(error(), 6);
}

TEST_F(Users, ListOfThirtyThousandAndAFullTerminal)
{
    start(generated(10000));
    EXPECT_EQ(list().size(), 30000u);
    // Full: a new enrollment is answered with status 2.
    Variant data;
    int32_t privilege = 0, password = 0;
    ASSERT_TRUE(control.GetEnrollData(1, 1, 1, 0, privilege, data, password));
    // Error 9 sets a full terminal apart from the 5 of other refusals.
    EXPECT_FALSE(control.SetEnrollData(1, 20000, 1, 0, 0, data, 0));
    EXPECT_EQ(error(), 9);
    // Replacing one it holds is not.
    EXPECT_TRUE(control.SetEnrollData(1, 2, 1, 0, 0, data, 0));
}

TEST_F(Users, ATerminalSendingSmallerChunksGivesNoPartialList)
{
    start(generated(400), 300); // 1,200 enrollments, 300 per answer where 500 are asked
    EXPECT_FALSE(control.ReadAllUserID(1));
    EXPECT_EQ(error(), 5);
    Entry e;
    // The 300 entries that did arrive are not handed out: after a failed read the very first call
    // returns false.
    EXPECT_FALSE(control.GetAllUserID(1, e.enroll, e.eMachine, e.backup, e.privilege, e.enable));
    EXPECT_EQ(control.GetBackupNumber(1), 10);
}
