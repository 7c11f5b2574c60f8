/*
 * Checks the values and calls of the automation layer: how a Variant converts to integers and
 * booleans, how a by-reference Variant reaches the slot behind it, and how a DispatchTable picks a
 * handler. The last test joins the two, since a method returns its second result by assigning to a
 * by-reference argument. Failures are told apart by the code that AutomationError carries.
 */
#include "automation/dispatch.h"
#include "automation/error.h"
#include "automation/variant.h"

#include <gtest/gtest.h>

using namespace automation;

TEST(Variant, ConversionsAndErrors)
{
    struct Case {
        Variant v;
        bool ok;
        int32_t want;
    };
    // An empty Variant converts to 0 and true to -1, not 1. Spaces around a number are accepted,
    // but trailing letters are not.
    const Case cases[] = {
        {Variant(), true, 0},
        {Variant(true), true, -1},
        {Variant(int16_t(-7)), true, -7},
        {Variant(int32_t(2147483647)), true, 2147483647},
        {Variant(" 42 "), true, 42},
        {Variant("4x"), false, 0},
        {Variant(""), false, 0},
        {Variant(IntArray{}), false, 0},
    };
    for (const auto &c : cases) {
        if (c.ok)
            EXPECT_EQ(c.v.toInt32(), c.want);
        else
            EXPECT_THROW(c.v.toInt32(), AutomationError);
    }
    try {
        // 70000 fits int32_t but is above the int16_t maximum of 32767, so it must be refused
        // rather than wrapped.
        Variant(int32_t(70000)).toInt16();
        FAIL();
    } catch (const AutomationError &e) {
        EXPECT_EQ(e.code(), ErrorCode::Overflow);
    }
    EXPECT_THROW(Variant("9999999999").toInt32(), AutomationError);

    // A sign needs digits after it; a number too long for any integer overflows.
    struct Bad {
        const char *text;
        ErrorCode code;
    };
    const Bad bad[] = {
        {"+ ", ErrorCode::TypeMismatch},
        {"- ", ErrorCode::TypeMismatch},
        {"-", ErrorCode::TypeMismatch},
        {" + 5", ErrorCode::TypeMismatch},
        {"9999999999", ErrorCode::Overflow},
        {"99999999999999999999", ErrorCode::Overflow},
        {"-99999999999999999999", ErrorCode::Overflow},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.text);
        try {
            Variant(b.text).toInt32();
            // Unlike FAIL(), this does not return from the test, so the remaining rows still run.
            ADD_FAILURE() << "converted";
        } catch (const AutomationError &e) {
            EXPECT_EQ(e.code(), b.code);
        }
    }
    EXPECT_EQ(Variant(" -7 ").toInt32(), -7);
    EXPECT_EQ(Variant("+7").toInt32(), 7);
    EXPECT_THROW(Variant("+ ").toBool(), AutomationError);
    // toBool accepts digits that toInt32 refuses as too large, so it must not depend on the
    // int32_t conversion.
    EXPECT_TRUE(Variant("99999999999999999999").toBool());
}

TEST(Variant, ByRefWritesThroughToTheCallersSlot)
{
    Variant slot(int32_t(1));
    Variant ref = Variant::ref(slot);
    EXPECT_TRUE(ref.isByRef());
    EXPECT_EQ(ref.toInt32(), 1);
    ref.assign(Variant(int32_t(99)));
    EXPECT_EQ(slot.toInt32(), 99);
    // Assigning replaces the value in slot, not the reference, so ref can be written through
    // again.
    EXPECT_TRUE(ref.isByRef());

    Variant arr(IntArray{1, {5, 6}});
    Variant aref = Variant::ref(arr);
    // toIntArray gives access to the stored array itself: the push through aref makes arr three
    // elements long and leaves its lower bound at 1.
    aref.toIntArray().data.push_back(7);
    EXPECT_EQ(arr.toIntArray().data.size(), 3u);
    EXPECT_EQ(arr.toIntArray().lowerBound, 1);
}

TEST(DispatchTable, InvokesByIdAndRejectsUnknownOrMiscountedCalls)
{
    DispatchTable t;
    int32_t stored = 0;
    t.add({7, "Value", MemberKind::PropertyGet, 0, [&](std::vector<Variant> &) { return Variant(stored); }});
    // The get and the put share id 7, so a member is found by its id together with its kind.
    t.add({7, "Value", MemberKind::PropertyPut, 1, [&](std::vector<Variant> &a) {
               stored = a[0].toInt32();
               return Variant();
           }});
    t.add({9, "Twice", MemberKind::Method, 2, [](std::vector<Variant> &a) {
               // The caller must pass the second argument by reference for the doubled number to
               // come back: 21 arrives in out as 42.
               a[1].assign(Variant(a[0].toInt32() * 2));
               return Variant(true);
           }});
    EXPECT_THROW(t.add({9, "Again", MemberKind::Method, 0, {}}), std::logic_error);

    t.put(7, Variant(int32_t(5)));
    EXPECT_EQ(t.get(7).toInt32(), 5);

    Variant out;
    std::vector<Variant> args{Variant(int32_t(21)), Variant::ref(out)};
    EXPECT_TRUE(t.invoke(9, MemberKind::Method, args).toBool());
    EXPECT_EQ(out.toInt32(), 42);

    DispId id = 0;
    EXPECT_TRUE(t.idOfName("Twice", id));
    EXPECT_EQ(id, 9);
    EXPECT_FALSE(t.idOfName("twice", id));

    std::vector<Variant> none;
    try {
        t.invoke(10, MemberKind::Method, none);
        FAIL();
    } catch (const AutomationError &e) {
        EXPECT_EQ(e.code(), ErrorCode::MemberNotFound);
    }
    try {
        // Two arguments are required and none are given. The count has to be checked before the
        // handler runs, because the handler indexes a[0] and a[1] unchecked.
        t.invoke(9, MemberKind::Method, none);
        FAIL();
    } catch (const AutomationError &e) {
        EXPECT_EQ(e.code(), ErrorCode::WrongArgumentCount);
    }
}
