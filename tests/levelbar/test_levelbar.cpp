/*
 * Checks a segmented level bar by comparing the pixels of its kept surface with its own
 * bookkeeping. makeBar builds a shown bar with a surface of known size; puts then change the
 * state, drawingState tells which segment was drawn last, and colouredUpTo confirms it from the
 * pixels. The expected numbers mostly follow from the defaults: segments 3 wide, gaps of 2, a
 * margin of 5 and a range of 0 to 100. Puts correct or refuse their value, whereas readProperties
 * takes stored numbers as they are and may fail in the redraw that follows; errorOf turns such
 * failures into codes.
 */
#include "automation/error.h"
#include "lumetra/lumetra.h"
#include "lumetra/propertystore.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <limits>
#include <memory>

using namespace lumetra;
using automation::AutomationError;
using automation::ErrorCode;
using automation::Variant;

namespace {

const QColor Black(0, 0, 0);
const QColor Cyan(0, 255, 255);

// A shown bar whose drawing surface is exactly w x h pixels (the single border takes one
// pixel on each side).
std::unique_ptr<Lumetra> makeBar(int w, int h, const std::function<void(Lumetra &)> &setup = {})
{
    // setup runs before the first show, for properties that must be in place by then. It has to
    // keep the single border, or the size check fails, and w x h has to be at least 48 x 15, as
    // the bar does not go below 50 x 17.
    auto bar = std::make_unique<Lumetra>();
    if (setup)
        setup(*bar);
    bar->resize(w + 2, h + 2);
    bar->show();
    EXPECT_EQ(bar->surface().size(), QSize(w, h));
    return bar;
}

// A corner pixel of segment i: it lies in the segment's rectangle even when the segment
// is clipped at the end of the bar.
QColor segmentPixel(const Lumetra &bar, int i)
{
    // Segment i starts pitch x i pixels after the margin: by default segment 10 starts at 10 x 5 +
    // 5 = 55. across is halfway between margin and far edge, (5 + 69) / 2 = 37 on a surface 75
    // high, so it misses both margins.
    const DrawingState s = bar.drawingState();
    const int pos = s.pitch * i + bar.marginSize();
    const int across = (bar.marginSize() + s.farEdge) / 2;
    if (bar.horizontal())
        return bar.surface().pixelColor(pos, across);
    // A vertical bar counts from the bottom: on 320 rows segment 0 starts at row 320 - 5 = 315.
    return bar.surface().pixelColor(across, bar.surface().height() - pos);
}

// Highest index of the run of segments from 0 drawn in `colour`, -1 for none; fails if a
// segment beyond that run has the colour too.
int colouredUpTo(const Lumetra &bar, const QColor &colour = Cyan)
{
    // Indexes run up to and including count, because a full bar also draws the segment whose index
    // is the count. The second loop catches colour left behind after a gap in the run.
    const int count = bar.drawingState().segmentCount;
    int last = -1;
    while (last < count && segmentPixel(bar, last + 1) == colour)
        ++last;
    for (int i = last + 1; i <= count; ++i)
        EXPECT_NE(segmentPixel(bar, i), colour) << "segment " << i;
    return last;
}

// Runs f and returns the code of the automation error it throws. Without one the test is marked as
// failed here, so the MemberNotFound returned then is only a filler and cannot pass even where
// that code is expected. Other exception types go through to the test framework.
ErrorCode errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const AutomationError &e) {
        return e.code();
    }
    ADD_FAILURE() << "no automation error";
    return ErrorCode::MemberNotFound;
}

} // namespace

TEST(LevelBarLayout, DefaultsOnA320By75Surface)
{
    auto bar = makeBar(320, 75);
    // The count is (320 - 5 - 5 - 2) / 5 = 61.6, cut to 61; the bar length is 320 - 10 = 310 and
    // the far edge 75 - 5 - 1 = 69.
    const DrawingState s = bar->drawingState();
    EXPECT_EQ(s.pitch, 5);
    EXPECT_EQ(s.segmentCount, 61);
    EXPECT_EQ(s.barLength, 310);
    EXPECT_EQ(s.farEdge, 69);
    // At the minimum lastDrawn is 0 although segment 0 is not drawn, so the pixels have to be
    // checked as well.
    EXPECT_EQ(s.lastDrawn, 0);
    EXPECT_EQ(colouredUpTo(*bar), -1);

    bar->setValue(50); // 61 x 0.5 = 30.5, to even: 30
    EXPECT_EQ(bar->drawingState().lastDrawn, 30);
    EXPECT_EQ(colouredUpTo(*bar), 30);

    // A reference to the live surface: the checks after setValue(100) read the new pixels through
    // it.
    const QImage &img = bar->surface();
    // Segment 0 covers x 5..7 and y 5..69; the gap and margins keep the background.
    EXPECT_EQ(img.pixelColor(5, 5), Cyan);
    EXPECT_EQ(img.pixelColor(7, 69), Cyan);
    EXPECT_EQ(img.pixelColor(8, 30), Black);
    EXPECT_EQ(img.pixelColor(4, 30), Black);
    EXPECT_EQ(img.pixelColor(6, 4), Black);
    EXPECT_EQ(img.pixelColor(6, 70), Black);

    // Full: the segment whose index is the count is cut at the bar length, one column wide.
    bar->setValue(100);
    // Segment 61 starts at 61 x 5 + 5 = 310, which is also the last column allowed.
    EXPECT_EQ(bar->drawingState().lastDrawn, 61);
    EXPECT_EQ(img.pixelColor(310, 30), Cyan);
    EXPECT_EQ(img.pixelColor(311, 30), Black);
}

TEST(LevelBarLayout, ValueStepsDrawAndEraseOnlyTheWalkedSegments)
{
    struct Case {
        int32_t first, second;
        int32_t lastDrawn;
        int colouredTo;
    };
    // Growing ends on the target, while shrinking clears the target as well and ends one below it,
    // except that at target 0 the number stays 0. So 20 reached from above shows one segment less
    // than 20 reached from below.
    const Case cases[] = {
        {50, 0, 0, -1},                 // erasing down to 0 clears segment 0 too
        {50, 20, 11, 11},               // target 12 (61 x 0.2): 30 down to 12 cleared
        {20, 50, 30, 30},               // growing again starts above the last drawn segment
        {50, 50, 30, 30}, {1, 2, 1, 1}, // target 1 from 0.61, then 1 from 1.22: nothing to walk
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " -> " << c.second);
        auto bar = makeBar(320, 75);
        bar->setValue(c.first);
        bar->setValue(c.second);
        EXPECT_EQ(bar->drawingState().lastDrawn, c.lastDrawn);
        EXPECT_EQ(colouredUpTo(*bar), c.colouredTo);
    }

    // Back and forth keeps the pixels a fresh full redraw gives.
    auto bar = makeBar(320, 75);
    // The last step is a rise, so the bar ends on its target, 61 x 0.37 = 22.57, to 23. A final
    // fall would stop one short.
    for (int v : {90, 10, 55, 54, 70, 3, 37})
        bar->setValue(v);
    // A copy of its own, as surface() changes with the redraw. Putting the black that is already
    // in force leaves the colour alone and still redraws everything.
    const QImage walked = bar->surface().copy();
    bar->setBackColour(0);
    EXPECT_EQ(bar->surface(), walked);
}

TEST(LevelBarLayout, VerticalFillsBottomToTop)
{
    auto bar = makeBar(75, 320, [](Lumetra &b) { b.setHorizontal(false); });
    const DrawingState s = bar->drawingState();
    EXPECT_EQ(s.segmentCount, 61);
    EXPECT_EQ(s.barLength, 310);
    EXPECT_EQ(s.farEdge, 69);
    bar->setValue(50);
    EXPECT_EQ(colouredUpTo(*bar), 30);
    const QImage &img = bar->surface();
    EXPECT_EQ(img.pixelColor(30, 315), Cyan); // segment 0: rows 313..315
    EXPECT_EQ(img.pixelColor(30, 313), Cyan);
    EXPECT_EQ(img.pixelColor(30, 316), Black);
    EXPECT_EQ(img.pixelColor(30, 312), Black);
    EXPECT_EQ(img.pixelColor(30, 20), Black); // top stays empty

    bar->setValue(100); // segment 61: rows 8..10, under the top margin
    EXPECT_EQ(img.pixelColor(30, 8), Cyan);
    EXPECT_EQ(img.pixelColor(30, 7), Black);

    // Where the last segment would reach into the top margin it stops at the margin.
    auto tall = makeBar(75, 322, [](Lumetra &b) { b.setHorizontal(false); });
    // 322 rows give (322 - 12) / 5 = 62. Segment 62 starts at row 322 - 62 x 5 - 5 = 7, and row 5
    // is the last one before the margin's rows 4 to 0.
    tall->setValue(100);
    EXPECT_EQ(tall->drawingState().lastDrawn, 62);
    EXPECT_EQ(tall->surface().pixelColor(30, 5), Cyan);
    EXPECT_EQ(tall->surface().pixelColor(30, 4), Black);
}

TEST(LevelBarProperties, RangePutsKeepTheBookkeepingConsistent)
{
    struct Case {
        const char *what;
        std::function<void(Lumetra &)> puts;
        int32_t min, max, value;
    };
    // Puts keep Min and Max at least one pitch apart, moving the other limit if needed, and pull
    // Value inside. With pitch 5, Max 3 moves Min to 3 - 5 = -2 and Min 98 moves Max to 103, while
    // Min 95 is exactly 5 away and moves nothing. A gap of 10 makes the pitch 13, so Max 5 moves
    // Min to -8.
    const Case cases[] = {
        {"Value above Max", [](Lumetra &b) { b.setValue(150); }, 0, 100, 100},
        {"Value below Min", [](Lumetra &b) { b.setValue(-5); }, 0, 100, 0},
        {"Max 3 pushes Min", [](Lumetra &b) { b.setMax(3); }, -2, 3, 0},
        {"Max below Value",
         [](Lumetra &b) {
             b.setValue(50);
             b.setMax(30);
         },
         0, 30, 30},
        {"Min 98 pushes Max", [](Lumetra &b) { b.setMin(98); }, 98, 103, 98},
        {"Min 95 leaves Max", [](Lumetra &b) { b.setMin(95); }, 95, 100, 95},
        {"span follows the widths",
         [](Lumetra &b) {
             b.setGapWidth(10);
             b.setMax(5);
         },
         -8, 5, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto bar = makeBar(320, 75);
        c.puts(*bar);
        EXPECT_EQ(bar->min(), c.min);
        EXPECT_EQ(bar->max(), c.max);
        EXPECT_EQ(bar->value(), c.value);
    }
}

TEST(LevelBarProperties, WidthPutsAreCorrectedOrRefused)
{
    struct Case {
        std::function<void(Lumetra &)> put;
        int32_t dot, gap;
        bool overflows;
    };
    // The dot is at least 1 wide, the gap at least 0. The 16-bit check comes before this
    // correction: a gap of -3 becomes 0, but -40000 is refused. A refused put leaves widths and
    // pitch as they were.
    const Case cases[] = {
        {[](Lumetra &b) { b.setDotWidth(0); }, 1, 2, false},
        {[](Lumetra &b) { b.setDotWidth(-9); }, 1, 2, false},
        {[](Lumetra &b) { b.setGapWidth(-3); }, 3, 0, false},
        {[](Lumetra &b) { b.setDotWidth(7); }, 7, 2, false},
        {[](Lumetra &b) { b.setDotWidth(40000); }, 3, 2, true},
        {[](Lumetra &b) { b.setGapWidth(-40000); }, 3, 2, true},
        {[](Lumetra &b) { b.dispatch().put(dispid::DotWidth, Variant(int32_t(70000))); }, 3, 2, true},
    };
    for (size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(n);
        auto bar = makeBar(320, 75);
        if (cases[n].overflows)
            EXPECT_EQ(errorOf([&] { cases[n].put(*bar); }), ErrorCode::Overflow);
        else
            cases[n].put(*bar);
        EXPECT_EQ(bar->dotWidth(), cases[n].dot);
        EXPECT_EQ(bar->gapWidth(), cases[n].gap);
        EXPECT_EQ(bar->drawingState().pitch, cases[n].dot + cases[n].gap);
    }
}

TEST(LevelBarProperties, OverflowKeepsWhatWasAlreadyAssigned)
{
    constexpr int32_t Lo = std::numeric_limits<int32_t>::min();
    constexpr int32_t Hi = std::numeric_limits<int32_t>::max();
    struct Case {
        const char *what;
        std::function<void(Lumetra &)> put;
        int32_t min, max;
    };
    // A put stores its own limit first and then works out the rest. setMax(Lo) has already stored
    // Lo when Lo - 5 overflows for Min, so Min stays at 0. In the last row both limits are stored,
    // and it is the span Hi - Lo, about twice what a signed 32-bit number holds, that overflows.
    const Case cases[] = {
        {"Max at the bottom: Min would go below it", [](Lumetra &b) { b.setMax(Lo); }, 0, Lo},
        {"Min at the top: Max would go above it", [](Lumetra &b) { b.setMin(Hi); }, Hi, 100},
        {"range wider than 32 bits",
         [](Lumetra &b) {
             b.setMax(Hi);
             b.setMin(Lo);
         },
         Lo, Hi},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto bar = makeBar(320, 75);
        EXPECT_EQ(errorOf([&] { c.put(*bar); }), ErrorCode::Overflow);
        EXPECT_EQ(bar->min(), c.min);
        EXPECT_EQ(bar->max(), c.max);
    }
}

TEST(LevelBarProperties, InvalidBorderAndAlignmentAreRefusedUnchanged)
{
    auto bar = makeBar(320, 75);
    // The refused value must not be stored: a bad alignment left behind would make later redraws
    // fail, as a restored one does.
    EXPECT_EQ(errorOf([&] { bar->setBorderStyle(static_cast<BorderStyle>(2)); }), ErrorCode::InvalidPropertyValue);
    EXPECT_EQ(errorOf([&] { bar->dispatch().put(dispid::Alignment, Variant(int32_t(3))); }),
              ErrorCode::InvalidPropertyValue);
    EXPECT_EQ(bar->borderStyle(), BorderStyle::FixedSingle);
    EXPECT_EQ(bar->alignment(), Alignment::Centre);
    bar->setValue(10); // later puts still redraw

    bar->setAlignment(Alignment::Right);
    EXPECT_TRUE(bar->captionLabel()->alignment() & Qt::AlignRight);

    // Without the border the surface takes the whole widget and is laid out again.
    bar->setBorderStyle(BorderStyle::None);
    EXPECT_EQ(bar->surface().size(), QSize(322, 77));
    EXPECT_EQ(bar->drawingState().segmentCount, 62);
    EXPECT_EQ(bar->captionLabel()->width(), 322);
}

TEST(LevelBarCaption, TextsFollowTheCaptionType)
{
    auto bar = makeBar(320, 75);
    QLabel *label = bar->captionLabel();
    bar->setMax(150);
    bar->setMin(50);
    bar->setValue(150);
    EXPECT_EQ(label->text(), "100%");
    // The percentage is the position within the range, not Value itself: (75 - 50) / (150 - 50) =
    // 25 %.
    bar->setValue(75);
    EXPECT_EQ(label->text(), "25%");
    bar->setValue(56); // 6 % exactly; 56.25 rounds down, 62.5 to even
    EXPECT_EQ(label->text(), "6%");
    bar->setMin(0);
    bar->setMax(8);
    bar->setValue(1); // 12.5 %
    EXPECT_EQ(label->text(), "12%");

    bar->setCaption("yok sayılır");
    EXPECT_EQ(label->text(), "12%");
    // The custom type shows only text put while it is in force. The earlier put is not brought
    // back, and the last percentage stays until a new caption arrives, even across a change of
    // Value.
    bar->setCaptionType(CaptionType::CaptionCustom);
    EXPECT_EQ(label->text(), "12%");
    bar->setValue(4);
    EXPECT_EQ(label->text(), "12%");
    bar->dispatch().put(dispid::Caption, Variant("Kayıtlar okunuyor"));
    EXPECT_EQ(label->text(), "Kayıtlar okunuyor");

    bar->setCaptionType(CaptionType::CaptionValue);
    EXPECT_EQ(label->text(), "4");
    EXPECT_FALSE(label->isHidden());
    bar->setCaptionType(CaptionType::CaptionNone);
    EXPECT_TRUE(label->isHidden());
}

TEST(LevelBarCaption, LabelSitsAcrossTheSurface)
{
    auto bar = makeBar(320, 75);
    QLabel *label = bar->captionLabel();
    EXPECT_EQ(label->objectName(), "Label1");
    EXPECT_EQ(label->font().family(), "MS Sans Serif");
    EXPECT_TRUE(label->font().bold());
    EXPECT_DOUBLE_EQ(label->font().pointSizeF(), 9.75);
    EXPECT_FALSE(label->autoFillBackground());
    EXPECT_EQ(label->x(), 1);
    EXPECT_EQ(label->width(), 320);
    EXPECT_EQ(label->y(), 1 + (75 - label->height()) / 2);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    bar->setFontColour(0x0000FF); // blue-green-red: red
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

TEST(LevelBarColours, GradientsRunFromWhiteToTheirColour)
{
    // 62 pixels: (62 - 10 - 2) / 5 = 10 segments past the first.
    struct Case {
        GradientColour g;
        QColor last;
    };
    // Numbers outside the enumeration, here 9 and -1, behave like grey and run to black.
    const Case cases[] = {
        {GradientColour::GradientRed, QColor(255, 0, 0)},      {GradientColour::GradientGreen, QColor(0, 255, 0)},
        {GradientColour::GradientBlue, QColor(0, 0, 255)},     {GradientColour::GradientCyan, QColor(0, 255, 255)},
        {GradientColour::GradientYellow, QColor(255, 255, 0)}, {GradientColour::GradientMagenta, QColor(255, 0, 255)},
        {GradientColour::GradientGrey, QColor(0, 0, 0)},       {static_cast<GradientColour>(9), QColor(0, 0, 0)},
        {static_cast<GradientColour>(-1), QColor(0, 0, 0)},
    };
    const QColor White(255, 255, 255);
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.g));
        auto bar = makeBar(62, 30, [&](Lumetra &b) { b.setGradientColour(c.g); });
        ASSERT_EQ(bar->drawingState().segmentCount, 10);
        bar->setValue(100);
        EXPECT_EQ(segmentPixel(*bar, 0), White);
        EXPECT_EQ(segmentPixel(*bar, 10), c.last);
        bar->setReverseGradient(true);
        EXPECT_EQ(segmentPixel(*bar, 0), c.last);
        EXPECT_EQ(segmentPixel(*bar, 10), White);
    }

    auto bar = makeBar(62, 30, [](Lumetra &b) { b.setGradientColour(GradientColour::GradientRed); });
    bar->setValue(100);
    EXPECT_EQ(segmentPixel(*bar, 5), QColor(255, 128, 128)); // 127.5 to even
    bar->setReverseGradient(true);
    // The two directions mirror each other: 255 - 128 = 127, so the rounded middle differs by one
    // between them.
    EXPECT_EQ(segmentPixel(*bar, 5), QColor(255, 127, 127));
    bar->setValue(0); // erasing paints the background, not the gradient
    EXPECT_EQ(segmentPixel(*bar, 5), Black);

    // The number holds red in the lowest byte: 245 x 65536 + 202 x 256 + 173 = 16108205.
    EXPECT_EQ(oleColour(16108205), QColor(173, 202, 245));
}

TEST(LevelBarStore, WritesAndReadsTheFourteenKeysInOrder)
{
    // Some keys differ from the property names: LineWidth holds DotWidth, Caption holds the
    // caption type, Margin holds MarginSize. A renamed key would no longer find settings stored
    // before, and the property would fall back to its default.
    const QStringList order = {"BackColour",  "FontColour", "BarColour", "Horizontal", "ReverseGradient",
                               "Max",         "Min",        "GapWidth",  "LineWidth",  "Caption",
                               "BorderStyle", "Margin",     "Gradient",  "Alignment"};
    auto bar = makeBar(320, 75);
    bar->setBackColour(0x102030);
    bar->setFontColour(0x405060);
    bar->setBarColour(0x708090);
    bar->setHorizontal(false);
    bar->setReverseGradient(true);
    bar->setMax(500);
    bar->setMin(-20);
    bar->setGapWidth(4);
    bar->setDotWidth(6);
    bar->setCaptionType(CaptionType::CaptionValue);
    bar->setBorderStyle(BorderStyle::None);
    bar->setMarginSize(3);
    bar->setGradientColour(GradientColour::GradientMagenta);
    bar->setAlignment(Alignment::Left);
    bar->setValue(300);

    MemoryPropertyStore store;
    bar->writeProperties(store);
    EXPECT_EQ(store.keys(), order);
    EXPECT_EQ(store.value("LineWidth"), Variant(int16_t(6)));
    EXPECT_EQ(store.value("Caption"), Variant(int32_t(2)));
    EXPECT_EQ(store.value("Margin"), Variant(int16_t(3)));
    EXPECT_EQ(store.value("Horizontal"), Variant(false));
    // Value is not stored, which is why check expects 0 although this bar stood at 300.
    EXPECT_FALSE(store.contains("Value"));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath("bar.ini");
    {
        // The block ends the life of this QSettings, whose destructor writes pending values to the
        // file before the second one reads it.
        QSettings settings(ini, QSettings::IniFormat);
        SettingsPropertyStore s(settings, "Bar1");
        bar->writeProperties(s);
    }

    auto check = [&](Lumetra &b) {
        EXPECT_EQ(b.backColour(), 0x102030);
        EXPECT_EQ(b.fontColour(), 0x405060);
        EXPECT_EQ(b.barColour(), 0x708090);
        EXPECT_FALSE(b.horizontal());
        EXPECT_TRUE(b.reverseGradient());
        EXPECT_EQ(b.max(), 500);
        EXPECT_EQ(b.min(), -20);
        EXPECT_EQ(b.gapWidth(), 4);
        EXPECT_EQ(b.dotWidth(), 6);
        EXPECT_EQ(b.captionType(), CaptionType::CaptionValue);
        EXPECT_EQ(b.borderStyle(), BorderStyle::None);
        EXPECT_EQ(b.marginSize(), 3);
        EXPECT_EQ(b.gradientColour(), GradientColour::GradientMagenta);
        EXPECT_EQ(b.alignment(), Alignment::Left);
        EXPECT_EQ(b.value(), 0);
    };
    {
        SCOPED_TRACE("memory store");
        Lumetra restored;
        store.clear();
        bar->writeProperties(store);
        restored.readProperties(store);
        EXPECT_EQ(store.readLog(), order);
        check(restored);
    }
    {
        SCOPED_TRACE("settings file");
        QSettings settings(ini, QSettings::IniFormat);
        SettingsPropertyStore s(settings, "Bar1");
        Lumetra restored;
        restored.readProperties(s);
        check(restored);
    }
}

TEST(LevelBarStore, ReadKeepsValuesUncorrectedAndDefaultsMissingKeys)
{
    {
        // An absent key resets the property to its default instead of keeping what the bar had:
        // Max goes from 7 to 100.
        MemoryPropertyStore empty;
        Lumetra bar;
        bar.setMax(7);
        bar.readProperties(empty);
        EXPECT_EQ(bar.max(), 100);
        EXPECT_EQ(bar.dotWidth(), 3);
        EXPECT_EQ(bar.alignment(), Alignment::Centre);
        EXPECT_EQ(bar.barColour(), 16776960);
    }
    {
        MemoryPropertyStore store;
        store.write("LineWidth", Variant(int16_t(0)));
        store.write("Max", Variant(int32_t(10)));
        store.write("Min", Variant(int32_t(9)));
        Lumetra bar;
        bar.readProperties(store);
        // A put would have raised the width to 1 and kept the range at least one pitch wide. Here
        // the pitch is 0 + 2 = 2 and the range only 1.
        EXPECT_EQ(bar.dotWidth(), 0); // no put correction
        EXPECT_EQ(bar.min(), 9);      // the range is not spread apart
        EXPECT_EQ(bar.max(), 10);
        EXPECT_EQ(bar.value(), 0); // nor is Value clamped
        EXPECT_EQ(bar.drawingState().pitch, 2);
    }
    {
        MemoryPropertyStore store;
        store.write("Max", Variant(int32_t(5)));
        store.write("Min", Variant(int32_t(5)));
        Lumetra bar;
        // An empty range divides by zero when Value is turned into a fraction of it. The bar keeps
        // the stored values and stays usable: Max 50 makes the range 45 wide.
        EXPECT_EQ(errorOf([&] { bar.readProperties(store); }), ErrorCode::DivisionByZero);
        EXPECT_EQ(bar.max(), 5);
        bar.setMax(50); // a put brings the range back
        EXPECT_EQ(bar.min(), 5);
        bar.setValue(50);
        EXPECT_EQ(bar.value(), 50);
    }
    {
        // The redraw fails at the alignment, after the surface is cleared to the stored colour.
        MemoryPropertyStore store;
        store.write("BackColour", Variant(int32_t(0x0000FF)));
        store.write("Alignment", Variant(int32_t(7)));
        Lumetra bar;
        EXPECT_EQ(errorOf([&] { bar.readProperties(store); }), ErrorCode::InvalidPropertyValue);
        // Pixel 1,1 lies in the margin, so it shows the background alone.
        EXPECT_EQ(bar.surface().pixelColor(1, 1), QColor(255, 0, 0));
        bar.setAlignment(Alignment::Left);
        bar.setValue(5);
    }
    {
        // No pitch: the layout fails, but a later Value still draws (all segments on one spot).
        MemoryPropertyStore store;
        store.write("GapWidth", Variant(int16_t(0)));
        store.write("LineWidth", Variant(int16_t(0)));
        Lumetra bar;
        EXPECT_EQ(errorOf([&] { bar.readProperties(store); }), ErrorCode::DivisionByZero);
        bar.setValue(50);
        EXPECT_EQ(bar.value(), 50);
        EXPECT_EQ(bar.surface().pixelColor(5, 10), Cyan); // columns 4..5: pos 5 to pos - 1
        bar.setValue(0);
        EXPECT_EQ(bar.drawingState().lastDrawn, 0);
        EXPECT_EQ(bar.surface().pixelColor(5, 10), Black);
    }
    {
        QTemporaryDir dir;
        QSettings settings(dir.filePath("bad.ini"), QSettings::IniFormat);
        // Max is read before GapWidth. So the text fails first, and only once Max holds a number
        // does the read reach 70000, too large for 16 bits.
        settings.setValue("Max", "yüz");
        settings.setValue("GapWidth", "70000");
        SettingsPropertyStore s(settings);
        Lumetra bar;
        EXPECT_EQ(errorOf([&] { bar.readProperties(s); }), ErrorCode::TypeMismatch);
        settings.setValue("Max", "100");
        EXPECT_EQ(errorOf([&] { bar.readProperties(s); }), ErrorCode::Overflow);
    }
}

// A restored empty range makes every redraw fail, which shows which puts redraw.
TEST(LevelBarStore, OnlyTheRedrawingPutsMeetAnEmptyRange)
{
    struct Case {
        const char *what;
        std::function<void(Lumetra &)> put;
        bool redraws;
    };
    // A range of 5 to 5 divides by zero in a redraw. Alignment and Caption touch only the label,
    // and putting the border style already in force changes no size, so these three get by without
    // one.
    const Case cases[] = {
        {"BackColour", [](Lumetra &b) { b.setBackColour(1); }, true},
        {"BarColour", [](Lumetra &b) { b.setBarColour(1); }, true},
        {"FontColour", [](Lumetra &b) { b.setFontColour(0x0000FF); }, true},
        {"Horizontal", [](Lumetra &b) { b.setHorizontal(false); }, true},
        {"ReverseGradient", [](Lumetra &b) { b.setReverseGradient(true); }, true},
        {"MarginSize", [](Lumetra &b) { b.setMarginSize(2); }, true},
        {"GradientColour", [](Lumetra &b) { b.setGradientColour(GradientColour::GradientRed); }, true},
        {"CaptionType", [](Lumetra &b) { b.setCaptionType(CaptionType::CaptionCustom); }, true},
        {"DotWidth", [](Lumetra &b) { b.setDotWidth(4); }, true},
        {"GapWidth", [](Lumetra &b) { b.setGapWidth(1); }, true},
        {"Value", [](Lumetra &b) { b.setValue(5); }, true},
        {"Alignment", [](Lumetra &b) { b.setAlignment(Alignment::Right); }, false},
        {"BorderStyle unchanged", [](Lumetra &b) { b.setBorderStyle(BorderStyle::FixedSingle); }, false},
        {"Caption", [](Lumetra &b) { b.setCaption("metin"); }, false},
    };
    MemoryPropertyStore store;
    store.write("Max", Variant(int32_t(5)));
    store.write("Min", Variant(int32_t(5)));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto bar = makeBar(320, 75);
        EXPECT_EQ(errorOf([&] { bar->readProperties(store); }), ErrorCode::DivisionByZero);
        if (c.redraws)
            EXPECT_EQ(errorOf([&] { c.put(*bar); }), ErrorCode::DivisionByZero);
        else
            EXPECT_NO_THROW(c.put(*bar));
    }

    // The label takes the font colour before the redraw fails.
    auto bar = makeBar(320, 75);
    EXPECT_EQ(errorOf([&] { bar->readProperties(store); }), ErrorCode::DivisionByZero);
    EXPECT_EQ(errorOf([&] { bar->setFontColour(0x0000FF); }), ErrorCode::DivisionByZero);
    EXPECT_EQ(bar->fontColour(), 0x0000FF);
    EXPECT_EQ(bar->captionLabel()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

TEST(LevelBarStore, OddRestoredRangesDrawWithoutStalling)
{
    auto bar = makeBar(320, 75);
    MemoryPropertyStore store;
    store.write("Min", Variant(int32_t(-100)));
    store.write("Max", Variant(int32_t(-50)));
    bar->readProperties(store); // Value 0 is twice the range: target 122
    EXPECT_EQ(bar->drawingState().lastDrawn, 122);
    // Column 315 is the start of segment 62, at 62 x 5 + 5. Values clamped by a put stop at
    // segment 61; this restored one goes on to the end of the surface, while the left margin stays
    // empty.
    EXPECT_EQ(bar->surface().pixelColor(315, 30), Cyan); // past the bar, up to the far side
    EXPECT_EQ(bar->surface().pixelColor(4, 30), Black);

    store.write("Min", Variant(int32_t(1000000)));
    store.write("Max", Variant(int32_t(1000001)));
    bar->readProperties(store); // target -61,000,000
    // (0 - 1,000,000) x 61 = -61,000,000, and as shrinking clears the target too, the number ends
    // one lower.
    EXPECT_EQ(bar->drawingState().lastDrawn, -61000001);
    EXPECT_EQ(colouredUpTo(*bar), -1);
    // Value is clamped to Max, so the bar is full. Although lastDrawn starts 61 million below, the
    // result has to be the picture of an ordinary full bar, with nothing beyond segment 61.
    bar->setValue(2000000);
    EXPECT_EQ(bar->value(), 1000001);
    EXPECT_EQ(bar->drawingState().lastDrawn, 61);
    EXPECT_EQ(colouredUpTo(*bar), 61);
    EXPECT_EQ(bar->surface().pixelColor(315, 30), Black);
}

TEST(LevelBarHost, DispatchTableCarriesTheFixedIdentifiers)
{
    struct Case {
        automation::DispId id;
        const char *name;
    };
    const Case cases[] = {
        {1745027095, "Caption"},
        {1745027096, "CaptionType"},
        {1745027097, "GapWidth"},
        {1745027098, "DotWidth"},
        {1745027099, "Value"},
        {1745027100, "Min"},
        {1745027101, "Max"},
        {1745027102, "BarColour"},
        {1745027103, "FontColour"},
        {1745027104, "BackColour"},
        {1745027105, "BorderStyle"},
        {1745027106, "MarginSize"},
        {1745027107, "GradientColour"},
        {1745027108, "Alignment"},
        {1745027109, "Horizontal"},
        {1745027110, "ReverseGradient"},
    };
    auto bar = makeBar(320, 75);
    const automation::DispatchTable &t = bar->dispatch();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        automation::DispId id = 0;
        ASSERT_TRUE(t.idOfName(c.name, id));
        EXPECT_EQ(id, c.id);
        EXPECT_NE(t.find(c.id, automation::MemberKind::PropertyPut), nullptr);
        // Caption can be put but not read, so its getter must be absent; the get below then fails
        // as an unknown member.
        EXPECT_EQ(t.find(c.id, automation::MemberKind::PropertyGet) != nullptr, c.id != dispid::Caption);
    }
    EXPECT_EQ(errorOf([&] { t.get(dispid::Caption); }), ErrorCode::MemberNotFound);

    t.put(dispid::Value, Variant(int32_t(40)));
    EXPECT_EQ(bar->value(), 40);
    EXPECT_EQ(bar->drawingState().lastDrawn, 24); // 61 x 0.4 = 24.4
    EXPECT_EQ(t.get(dispid::Value), Variant(int32_t(40)));
    t.put(dispid::Horizontal, Variant(false));
    EXPECT_EQ(t.get(dispid::Horizontal), Variant(false));
    EXPECT_EQ(t.get(dispid::MarginSize), Variant(int16_t(5)));
    EXPECT_EQ(t.get(dispid::BarColour), Variant(int32_t(16776960)));
    EXPECT_EQ(errorOf([&] { t.put(dispid::MarginSize, Variant(int32_t(40000))); }), ErrorCode::Overflow);
}

TEST(LevelBarHost, ShowResizeAndTheKeptSurface)
{
    {
        Lumetra bar;
        // Set before show: a bar shown in design mode starts full at 100, while an ordinary one
        // stays at 0.
        bar.setDesignMode(true);
        bar.resize(322, 77);
        bar.show();
        EXPECT_EQ(bar.value(), 100);
        EXPECT_EQ(bar.drawingState().lastDrawn, 61);
    }
    auto bar = makeBar(320, 75);
    EXPECT_EQ(bar->value(), 0);
    bar->resize(10, 5);
    // The bar has a least size, given here in twips at 15 to the pixel: 50 x 17. A smaller resize
    // ends there.
    EXPECT_EQ(bar->size(), QSize(750 / 15, 255 / 15));
    bar->resizeTwips(3000, 600);
    EXPECT_EQ(bar->size(), QSize(200, 40));
    EXPECT_EQ(bar->surface().size(), QSize(198, 38));
    EXPECT_EQ(bar->captionLabel()->width(), 198);

    // The widget shows what the surface keeps, inside the border.
    bar->setValue(60);
    const QImage shown = bar->grab().toImage();
    // (198 - 12) / 5 gives 37 segments, and 60 % lights them up to 22. The points below lie in
    // segment 0, in lit segment 19 (19 x 5 + 5 = 100), in unlit segment 29 and in the corner of
    // the margin. The border shifts the widget's pixels by one each way.
    const QImage &kept = bar->surface();
    // Away from the caption, which is its own widget over the surface.
    for (QPoint p : {QPoint(5, 5), QPoint(100, 6), QPoint(150, 32), QPoint(197, 37)})
        EXPECT_EQ(shown.pixelColor(p + QPoint(1, 1)), kept.pixelColor(p)) << p.x() << "," << p.y();
}
