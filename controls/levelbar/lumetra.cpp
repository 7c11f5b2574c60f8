/*
 * Draws a segmented level bar into an image that the widget keeps, and copies that image on paint.
 * Most property puts store their value and call fullRedraw(), which clears the image, works out
 * the layout and ends in valueRedraw(); a put of Value goes straight there. valueRedraw() turns
 * the value into a segment index, and walk() draws or erases the segments between that index and
 * lastDrawn_, so lastDrawn_ and the layout fields must match the image. Integer sums run in 64
 * bits and are narrowed by helpers that throw instead of wrapping.
 */
#include "lumetra/lumetra.h"

#include "automation/error.h"
#include "automation/units.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QShowEvent>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumetra {

using automation::AutomationError;
using automation::ErrorCode;
using automation::MemberKind;
using automation::Variant;

namespace {

constexpr int MinimumWidthTwips = 750;
constexpr int MinimumHeightTwips = 255;

[[noreturn]] void overflow()
{
    throw AutomationError(ErrorCode::Overflow, "Taşma: değer izin verilen aralığın dışında");
}

[[noreturn]] void divisionByZero(const char *what)
{
    throw AutomationError(ErrorCode::DivisionByZero, std::string("Sıfıra bölme: ") + what);
}

// Callers compute in 64 bits first, so a sum is still exact when it is tested: 2147483647 - (-1)
// arrives as 2147483648 and throws.
int32_t to32(int64_t v)
{
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        overflow();
    return static_cast<int32_t>(v);
}

int16_t to16(int64_t v)
{
    if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max())
        overflow();
    return static_cast<int16_t>(v);
}

// C++ division drops the fraction towards zero, so a negative inexact quotient needs one less: -7
// / 2 gives -3, and the floor is -4. b must not be 0.
int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

int64_t ceilDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) == (b < 0)))
        ++q;
    return q;
}

// An enum argument can hold a number outside its names, because late-bound puts and stored
// properties are cast from plain integers.
void checkBorder(BorderStyle style)
{
    if (style != BorderStyle::None && style != BorderStyle::FixedSingle)
        throw AutomationError(ErrorCode::InvalidPropertyValue,
                              "Geçersiz özellik değeri: BorderStyle " + std::to_string(static_cast<int32_t>(style)));
}

Qt::Alignment labelAlignment(Alignment alignment)
{
    switch (alignment) {
    case Alignment::Left: return Qt::AlignLeft | Qt::AlignVCenter;
    case Alignment::Right: return Qt::AlignRight | Qt::AlignVCenter;
    case Alignment::Centre: return Qt::AlignHCenter | Qt::AlignVCenter;
    }
    throw AutomationError(ErrorCode::InvalidPropertyValue,
                          "Geçersiz özellik değeri: Alignment " + std::to_string(static_cast<int32_t>(alignment)));
}

} // namespace

QColor oleColour(int32_t bgr)
{
    // The default bar colour 16776960 is 0xFFFF00: blue 255, green 255, red 0, which shows as
    // cyan.
    const automation::Rgb c = automation::rgbOfOleColor(static_cast<uint32_t>(bgr));
    return QColor(c.red, c.green, c.blue);
}

Lumetra::Lumetra(QWidget *parent)
    : QFrame(parent)
{
    setMinimumSize(twips(MinimumWidthTwips), twips(MinimumHeightTwips));
    label_ = new QLabel(QStringLiteral("Label1"), this);
    label_->setObjectName(QStringLiteral("Label1"));
    QFont font(QStringLiteral("MS Sans Serif")); // the font system substitutes where it is missing
    font.setBold(true);
    font.setPointSizeF(9.75);
    label_->setFont(font);
    label_->setAutoFillBackground(false);
    label_->setAttribute(Qt::WA_TranslucentBackground);
    label_->setFixedHeight(label_->sizeHint().height());
    buildDispatch();
    initialise();
}

Lumetra::~Lumetra() = default;

// Assigns the fields directly, because the setters would redraw after each step and adjust Min and
// Max against half-set values. Design mode is left as it is.
void Lumetra::initialise()
{
    backColour_ = 0;
    barColour_ = 16776960;
    fontColour_ = 16777215;
    horizontal_ = true;
    reverseGradient_ = false;
    max_ = 100;
    min_ = 0;
    gapWidth_ = 2;
    dotWidth_ = 3;
    captionType_ = CaptionType::CaptionPercent;
    borderStyle_ = BorderStyle::FixedSingle;
    marginSize_ = 5;
    gradientColour_ = GradientColour::GradientNone;
    alignment_ = Alignment::Centre;
    value_ = 0;
    fullRedraw();
}

void Lumetra::readProperties(PropertyStore &store)
{
    // Stored as read: a saved instance comes back exactly as it was, corrections and all.
    backColour_ = store.read(QStringLiteral("BackColour"), Variant(int32_t(0))).toInt32();
    fontColour_ = store.read(QStringLiteral("FontColour"), Variant(int32_t(16777215))).toInt32();
    barColour_ = store.read(QStringLiteral("BarColour"), Variant(int32_t(16776960))).toInt32();
    horizontal_ = store.read(QStringLiteral("Horizontal"), Variant(true)).toBool();
    reverseGradient_ = store.read(QStringLiteral("ReverseGradient"), Variant(false)).toBool();
    max_ = store.read(QStringLiteral("Max"), Variant(int32_t(100))).toInt32();
    min_ = store.read(QStringLiteral("Min"), Variant(int32_t(0))).toInt32();
    gapWidth_ = store.read(QStringLiteral("GapWidth"), Variant(int16_t(2))).toInt16();
    // Some keys differ from the property names: LineWidth holds the dot width, Caption the caption
    // type. writeProperties() uses the same keys, and changing one here alone would lose saved
    // settings.
    dotWidth_ = store.read(QStringLiteral("LineWidth"), Variant(int16_t(3))).toInt16();
    captionType_ = static_cast<CaptionType>(store.read(QStringLiteral("Caption"), Variant(int32_t(1))).toInt32());
    borderStyle_ = static_cast<BorderStyle>(store.read(QStringLiteral("BorderStyle"), Variant(int32_t(1))).toInt32());
    marginSize_ = store.read(QStringLiteral("Margin"), Variant(int16_t(5))).toInt16();
    gradientColour_ =
        static_cast<GradientColour>(store.read(QStringLiteral("Gradient"), Variant(int32_t(0))).toInt32());
    alignment_ = static_cast<Alignment>(store.read(QStringLiteral("Alignment"), Variant(int32_t(2))).toInt32());
    // The values have bypassed the setters' corrections, so widths may be zero or negative and Max
    // may lie below Min. An unknown border or alignment throws here.
    fullRedraw();
}

void Lumetra::writeProperties(PropertyStore &store) const
{
    // Value and the custom caption text are not saved.
    store.write(QStringLiteral("BackColour"), Variant(backColour_));
    store.write(QStringLiteral("FontColour"), Variant(fontColour_));
    store.write(QStringLiteral("BarColour"), Variant(barColour_));
    store.write(QStringLiteral("Horizontal"), Variant(horizontal_));
    store.write(QStringLiteral("ReverseGradient"), Variant(reverseGradient_));
    store.write(QStringLiteral("Max"), Variant(max_));
    store.write(QStringLiteral("Min"), Variant(min_));
    store.write(QStringLiteral("GapWidth"), Variant(gapWidth_));
    store.write(QStringLiteral("LineWidth"), Variant(dotWidth_));
    store.write(QStringLiteral("Caption"), Variant(static_cast<int32_t>(captionType_)));
    store.write(QStringLiteral("BorderStyle"), Variant(static_cast<int32_t>(borderStyle_)));
    store.write(QStringLiteral("Margin"), Variant(marginSize_));
    store.write(QStringLiteral("Gradient"), Variant(static_cast<int32_t>(gradientColour_)));
    store.write(QStringLiteral("Alignment"), Variant(static_cast<int32_t>(alignment_)));
}

void Lumetra::resizeTwips(int widthTwips, int heightTwips) { resize(twips(widthTwips), twips(heightTwips)); }

// --- property puts ---

void Lumetra::setBackColour(int32_t colour)
{
    backColour_ = colour;
    fullRedraw();
}

void Lumetra::setBarColour(int32_t colour)
{
    barColour_ = colour;
    fullRedraw();
}

void Lumetra::setFontColour(int32_t colour)
{
    fontColour_ = colour;
    QPalette pal = label_->palette();
    pal.setColor(QPalette::WindowText, oleColour(fontColour_));
    label_->setPalette(pal);
    fullRedraw();
}

void Lumetra::setHorizontal(bool horizontal)
{
    horizontal_ = horizontal;
    fullRedraw();
}

void Lumetra::setReverseGradient(bool reverse)
{
    reverseGradient_ = reverse;
    fullRedraw();
}

void Lumetra::setMax(int32_t m)
{
    max_ = m;
    // The range must hold at least one gap and one dot. With widths 2 and 3 and Min 0, a Max of 4
    // is below 5, so Min becomes 4 - 2 - 3 = -1. Min can move only downwards here, so value_ is
    // checked against Max alone.
    if (int64_t(m) < to32(int64_t(to32(int64_t(min_) + gapWidth_)) + dotWidth_))
        min_ = to32(int64_t(to32(int64_t(m) - gapWidth_)) - dotWidth_);
    if (value_ > max_)
        value_ = max_;
    fullRedraw();
}

void Lumetra::setMin(int32_t n)
{
    min_ = n;
    // The mirror case: with widths 2 and 3 and Max 100, a Min of 98 exceeds 95, so Max becomes
    // 103.
    if (to32(int64_t(to32(int64_t(max_) - gapWidth_)) - dotWidth_) < n)
        max_ = to32(int64_t(to32(int64_t(n) + gapWidth_)) + dotWidth_);
    if (value_ < min_)
        value_ = min_;
    fullRedraw();
}

void Lumetra::setValue(int32_t v)
{
    value_ = v;
    // If a restored range has Min above Max, the second test decides and the value ends at Min.
    // The layout does not depend on the value, so a partial redraw is enough.
    if (value_ > max_)
        value_ = max_;
    if (value_ < min_)
        value_ = min_;
    valueRedraw();
}

void Lumetra::setGapWidth(int32_t width)
{
    gapWidth_ = to16(width);
    if (gapWidth_ < 0)
        gapWidth_ = 0;
    fullRedraw();
}

void Lumetra::setDotWidth(int32_t width)
{
    dotWidth_ = to16(width);
    // At least 1, which with a gap of 0 or more keeps the pitch above zero.
    if (dotWidth_ < 1)
        dotWidth_ = 1;
    fullRedraw();
}

void Lumetra::setCaptionType(CaptionType type)
{
    captionType_ = type;
    fullRedraw();
}

void Lumetra::setBorderStyle(BorderStyle style)
{
    // Checked before storing: a refused value must not stay behind and fail every later redraw.
    checkBorder(style);
    borderStyle_ = style;
    // Read before applyBorder() changes the area: a single border takes one pixel on each side, so
    // the surface shrinks by two in both directions.
    const QSize before = contentsRect().size();
    applyBorder();
    // The border takes its pixels from the surface; lay it out again as on a resize.
    if (contentsRect().size() != before)
        resized();
}

void Lumetra::setMarginSize(int16_t margin)
{
    marginSize_ = margin;
    fullRedraw();
}

void Lumetra::setGradientColour(GradientColour gradient)
{
    gradientColour_ = gradient;
    fullRedraw();
}

void Lumetra::setAlignment(Alignment alignment)
{
    const Qt::Alignment a = labelAlignment(alignment); // throws before storing, as for the border
    alignment_ = alignment;
    label_->setAlignment(a);
}

void Lumetra::setCaption(const QString &text)
{
    if (captionType_ != CaptionType::CaptionCustom)
        return;
    label_->setText(text);
    // Runs pending events, so the text shows during a long host loop; other handlers may run too
    // before this returns.
    QCoreApplication::processEvents();
}

DrawingState Lumetra::drawingState() const
{
    return DrawingState{pitch_, segmentCount_, barLength_, farEdge_, lastDrawn_};
}

// --- events ---

void Lumetra::paintEvent(QPaintEvent *event)
{
    {
        // The inner block ends this painter before QFrame opens its own, as a widget can have just
        // one active painter at a time.
        QPainter p(this);
        p.drawImage(contentsRect().topLeft(), surface_);
    }
    QFrame::paintEvent(event);
}

void Lumetra::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // An exception must not leave an event handler, because Qt does not carry it through its event
    // loop.
    try {
        resized();
    } catch (const AutomationError &e) {
        // Nobody to hand it to from an event; the next put reports the same fault.
        qWarning("Lumetra: %s", e.what());
    }
}

void Lumetra::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    if (event->spontaneous())
        return; // the window manager uncovering us: the surface is enough
    try {
        if (designMode_)
            value_ = max_;
        fullRedraw();
    } catch (const AutomationError &e) {
        qWarning("Lumetra: %s", e.what());
    }
}

void Lumetra::resized()
{
    const int minW = twips(MinimumWidthTwips);
    const int minH = twips(MinimumHeightTwips);
    if (height() < minH || width() < minW) {
        resize(std::max(width(), minW), std::max(height(), minH));
        return; // the resize comes back through resizeEvent
    }
    syncSurface();
    fullRedraw();
}

// --- drawing ---

void Lumetra::applyBorder()
{
    checkBorder(borderStyle_);
    if (borderStyle_ == BorderStyle::FixedSingle) {
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
    } else {
        setFrameStyle(QFrame::NoFrame);
    }
}

void Lumetra::syncSurface()
{
    const QRect area = contentsRect();
    // An image of the right size is left untouched, so its segments survive. A new QImage has
    // undefined pixels and is filled at once; expandedTo() turns a negative size into 0.
    if (surface_.size() != area.size()) {
        surface_ = QImage(area.size().expandedTo(QSize(0, 0)), QImage::Format_RGB32);
        surface_.fill(oleColour(backColour_));
    }
    const int top = (surface_.height() - label_->height()) / 2;
    label_->setGeometry(area.left(), area.top() + top, surface_.width(), label_->height());
}

void Lumetra::fullRedraw()
{
    syncSurface();
    surface_.fill(oleColour(backColour_));

    applyBorder();
    syncSurface(); // a changed border changes the area; a new surface starts cleared
    QPalette pal = label_->palette();
    pal.setColor(QPalette::WindowText, oleColour(fontColour_));
    label_->setPalette(pal);
    label_->setAlignment(labelAlignment(alignment_));
    label_->setHidden(captionType_ == CaptionType::CaptionNone);

    // The image is blank now, so valueRedraw() has to start again from segment 0.
    lastDrawn_ = 0;
    pitch_ = to16(int32_t(dotWidth_) + gapWidth_);

    const int64_t along = horizontal_ ? surface_.width() : surface_.height();
    const int64_t across = horizontal_ ? surface_.height() : surface_.width();
    const int64_t m = marginSize_;
    if (pitch_ == 0)
        divisionByZero("DotWidth ile GapWidth toplamı 0");
    // For a surface 200 wide and 30 high with margin 5, gap 2 and dot 3, the pitch is 5, (200 - 10
    // - 2) / 5 gives 37, the bar length is 190 and the far edge 30 - 5 - 1 = 24. Segment numbers
    // start at 0, so 37 is the highest number at full value.
    segmentCount_ = to16((along - 2 * m - gapWidth_) / pitch_);
    barLength_ = to16(along - 2 * m);
    farEdge_ = to16(across - m - 1);
    update();
    valueRedraw();
}

// Needs the layout of an earlier fullRedraw(). Events run at the very end because a handler may
// put another property and enter this method again; by then lastDrawn_ and the caption are
// settled.
void Lumetra::valueRedraw()
{
    const int32_t num = to32(int64_t(value_) - min_);
    const int32_t den = to32(int64_t(max_) - min_);
    if (den == 0)
        divisionByZero("Max ile Min aralığı boş");

    const auto fraction = static_cast<float>(double(num) / double(den));
    const float scaled = static_cast<float>(segmentCount_) * fraction;
    // Halves go to the even number in the default rounding mode. With a count of 37 over 0 to 100,
    // a value of 25 gives 9.25 and segment 9, and 50 gives 18.5 and segment 18.
    const float rounded = std::nearbyint(scaled);
    // Written as a negated test so that NaN fails as well. The upper bound is exclusive, because
    // 2147483647 has no exact float.
    if (!(rounded >= -2147483648.0f && rounded < 2147483648.0f))
        overflow();
    const auto target = static_cast<int32_t>(rounded);

    if (target != lastDrawn_) {
        // Growing starts after the last drawn segment, or at 0 on a blank bar. Erasing includes
        // the target itself, so the highest one left is target - 1. Going from 9 to 20 draws 10 to
        // 20; then going to 12 erases 20 down to 12 and leaves lastDrawn_ at 11.
        const bool erasing = target < lastDrawn_;
        int32_t from = lastDrawn_;
        if (!erasing && lastDrawn_ != 0)
            from = to32(int64_t(lastDrawn_) + 1);
        // Throws before it changes a pixel, so on failure lastDrawn_ still matches the image.
        walk(from, target, erasing);
        lastDrawn_ = (erasing && target != 0) ? to32(int64_t(target) - 1) : target;
        update();
    }

    switch (captionType_) {
    case CaptionType::CaptionPercent: {
        // Taken from the value, not from the segments, so it is finer than the bar: 25 of 100
        // shows 25% while the bar stands at segment 9 of 37.
        const double percent = std::nearbyint(double(num) / double(den) * 100.0) + 0.0; // no "-0"
        label_->setText(QString::number(percent, 'f', 0) + QLatin1Char('%'));
        break;
    }
    case CaptionType::CaptionValue: label_->setText(QString::number(value_)); break;
    default: break;
    }

    // Let the host's window show the new state now, also inside the host's long loops.
    QCoreApplication::processEvents();
}

// Draws (or erases) segments from..to, both included, in that order. Segments whose
// rectangle lies wholly before the surface are skipped, and of a run past its far end,
// which all cover the same clipped strip, only the last one is drawn: the pixels are the
// same as drawing each, and a bar restored with an odd range cannot stall in a long walk.
void Lumetra::walk(int32_t from, int32_t to, bool erasing)
{
    const int64_t pitch = pitch_;
    const int64_t m = marginSize_;
    const int64_t dot = dotWidth_;
    // Every position this walk reaches must fit the pixel arithmetic.
    for (int64_t end : {int64_t(from), int64_t(to)}) {
        // Positions change evenly with the index, so checking the two ends covers the whole walk.
        const int64_t pos = to32(pitch * end + m);
        to32(pos + dot);
    }
    if (surface_.isNull())
        return;
    // Possible after fullRedraw() has refused a zero pitch: the throw leaves pitch_ at 0, and a
    // later put of Value comes here.
    if (pitch == 0) {
        // Every segment covers the same rectangle; the last one walked is what stays.
        QPainter painter(&surface_);
        drawSegment(painter, to, erasing);
        return;
    }

    const int64_t side = std::max(surface_.width(), surface_.height());
    // A segment positioned outside these bounds has no visible pixel or just the clipped end
    // strip. For 200 by 30 pixels, margin 5, dot 3 and pitch 5 they are -5 and 200 + 10 + 3 + 2 =
    // 215, so indices -2 to 42 are drawn one by one.
    const int64_t lowPos = -(std::abs(dot) + 2);
    const int64_t highPos = side + 2 * std::abs(m) + std::abs(dot) + 2;
    int64_t midLo, midHi; // indices whose position lies in [lowPos, highPos]
    enum class Run { Hidden, Strip, Each };
    Run belowMid, aboveMid;
    if (pitch > 0) {
        midLo = ceilDiv(lowPos - m, pitch);
        midHi = floorDiv(highPos - m, pitch);
        belowMid = Run::Hidden;
        aboveMid = Run::Strip;
    } else {
        // With a negative pitch, positions fall as the index rises, so the bounds swap and the
        // strip lies below the middle.
        midLo = ceilDiv(highPos - m, pitch);
        midHi = floorDiv(lowPos - m, pitch);
        belowMid = Run::Strip;
        aboveMid = Run::Hidden;
    }

    const bool up = to >= from;
    const int64_t lo = std::min(from, to), hi = std::max(from, to);
    struct Part {
        int64_t a, b;
        Run kind;
    };
    // The three parts join without overlap in rising order, and one whose a exceeds b is empty.
    // For 10 to 20 with a middle of -2 to 42, just {10, 20} remains.
    Part parts[3] = {
        {lo, std::min(hi, midLo - 1), belowMid},
        {std::max(lo, midLo), std::min(hi, midHi), Run::Each},
        {std::max(lo, midHi + 1), hi, aboveMid},
    };
    // A downward walk meets the highest indices first; order matters where rectangles overlap,
    // since the last one drawn shows.
    if (!up)
        std::swap(parts[0], parts[2]);

    if (surface_.isNull())
        return;
    QPainter painter(&surface_);
    for (const Part &part : parts) {
        if (part.a > part.b || part.kind == Run::Hidden)
            continue;
        if (part.kind == Run::Strip) {
            drawSegment(painter, up ? part.b : part.a, erasing);
        } else if (up) {
            for (int64_t i = part.a; i <= part.b; ++i)
                drawSegment(painter, i, erasing);
        } else {
            for (int64_t i = part.b; i >= part.a; --i)
                drawSegment(painter, i, erasing);
        }
    }
}

void Lumetra::drawSegment(QPainter &painter, int64_t i, bool erasing)
{
    const int64_t pos = int64_t(pitch_) * i + marginSize_;
    const int64_t m = marginSize_;
    const int64_t dot = dotWidth_;
    int64_t x1, y1, x2, y2;
    if (horizontal_) {
        x1 = pos;
        y1 = m;
        // Corners are inclusive, hence the - 1: at pitch 5, margin 5 and dot 3, segment 2 covers x
        // 15 to 17. With bar length 190, segment 37 starts at 190 and is cut to one pixel.
        x2 = pos + dot > barLength_ ? int64_t(barLength_) : pos + dot - 1;
        y2 = farEdge_;
    } else {
        const int64_t h = surface_.height();
        x1 = m;
        // The vertical bar grows from the bottom. With the same widths on a surface 200 high,
        // segment 2 runs from y 185 up to 183.
        y1 = h - pos;
        x2 = farEdge_;
        y2 = pos + dot > int64_t(barLength_) + m ? m : h - pos - dot + 1;
    }
    // Both corners belong to the rectangle, whichever way round they are given.
    const int64_t left = std::max<int64_t>(std::min(x1, x2), 0);
    const int64_t right = std::min<int64_t>(std::max(x1, x2), surface_.width() - 1);
    const int64_t top = std::max<int64_t>(std::min(y1, y2), 0);
    const int64_t bottom = std::min<int64_t>(std::max(y1, y2), surface_.height() - 1);
    if (left > right || top > bottom)
        return;
    painter.fillRect(QRect(QPoint(int(left), int(top)), QPoint(int(right), int(bottom))), segmentColour(i, erasing));
}

QColor Lumetra::segmentColour(int64_t i, bool erasing) const
{
    if (erasing)
        return oleColour(backColour_);
    if (gradientColour_ == GradientColour::GradientNone)
        return oleColour(barColour_);
    if (segmentCount_ == 0)
        divisionByZero("bölüt sayısı 0");
    const double p = double(i) / double(segmentCount_);
    // The level fills the channels that the gradient does not hold at 255. It falls from 255 at
    // segment 0, which is white, to 0 at the last, the pure colour. Red with a count of 37 gives
    // (255, 193, 193) at segment 9; reversed, the level is 62.
    double level = std::nearbyint(255.0 - p * 255.0);
    if (reverseGradient_)
        level = 255.0 - level;
    // A restored range can put the index outside 0 to segmentCount_, and the level outside a
    // colour byte.
    const int lv = static_cast<int>(std::clamp(level, 0.0, 255.0));
    bool r = false, g = false, b = false;
    switch (gradientColour_) {
    case GradientColour::GradientRed: r = true; break;
    case GradientColour::GradientGreen: g = true; break;
    case GradientColour::GradientBlue: b = true; break;
    case GradientColour::GradientCyan: g = b = true; break;
    case GradientColour::GradientYellow: r = g = true; break;
    case GradientColour::GradientMagenta: r = b = true; break;
    // With no channel fixed at 255, the three share the level and give grey.
    default: break; // grey and anything unknown
    }
    return QColor(r ? 255 : lv, g ? 255 : lv, b ? 255 : lv);
}

// --- late-bound interface ---

void Lumetra::buildDispatch()
{
    using automation::DispId;
    // Registers the put and, when a getter is given, the get under the same identifier. The
    // lambdas hold this, so a copy of the table must not outlive the control.
    auto prop = [this](DispId id, const char *name, std::function<Variant()> get,
                       std::function<void(const Variant &)> put) {
        if (get)
            dispatch_.add({id, name, MemberKind::PropertyGet, 0, [get](std::vector<Variant> &) { return get(); }});
        dispatch_.add({id, name, MemberKind::PropertyPut, 1, [put](std::vector<Variant> &a) {
                           put(a[0]);
                           return Variant();
                       }});
    };
    // Without a getter, Caption is write-only for late-bound hosts.
    prop(dispid::Caption, "Caption", nullptr,
         [this](const Variant &v) { setCaption(QString::fromStdString(v.toString())); });
    prop(
        dispid::CaptionType, "CaptionType", [this] { return Variant(static_cast<int32_t>(captionType_)); },
        [this](const Variant &v) { setCaptionType(static_cast<CaptionType>(v.toInt32())); });
    prop(
        dispid::GapWidth, "GapWidth", [this] { return Variant(int32_t(gapWidth_)); },
        [this](const Variant &v) { setGapWidth(v.toInt32()); });
    prop(
        dispid::DotWidth, "DotWidth", [this] { return Variant(int32_t(dotWidth_)); },
        [this](const Variant &v) { setDotWidth(v.toInt32()); });
    prop(
        dispid::Value, "Value", [this] { return Variant(value_); },
        [this](const Variant &v) { setValue(v.toInt32()); });
    prop(
        dispid::Min, "Min", [this] { return Variant(min_); }, [this](const Variant &v) { setMin(v.toInt32()); });
    prop(
        dispid::Max, "Max", [this] { return Variant(max_); }, [this](const Variant &v) { setMax(v.toInt32()); });
    prop(
        dispid::BarColour, "BarColour", [this] { return Variant(barColour_); },
        [this](const Variant &v) { setBarColour(v.toInt32()); });
    prop(
        dispid::FontColour, "FontColour", [this] { return Variant(fontColour_); },
        [this](const Variant &v) { setFontColour(v.toInt32()); });
    prop(
        dispid::BackColour, "BackColour", [this] { return Variant(backColour_); },
        [this](const Variant &v) { setBackColour(v.toInt32()); });
    prop(
        dispid::BorderStyle, "BorderStyle", [this] { return Variant(static_cast<int32_t>(borderStyle_)); },
        [this](const Variant &v) { setBorderStyle(static_cast<BorderStyle>(v.toInt32())); });
    prop(
        dispid::MarginSize, "MarginSize", [this] { return Variant(marginSize_); },
        [this](const Variant &v) { setMarginSize(v.toInt16()); });
    prop(
        dispid::GradientColour, "GradientColour", [this] { return Variant(static_cast<int32_t>(gradientColour_)); },
        [this](const Variant &v) { setGradientColour(static_cast<GradientColour>(v.toInt32())); });
    prop(
        dispid::Alignment, "Alignment", [this] { return Variant(static_cast<int32_t>(alignment_)); },
        [this](const Variant &v) { setAlignment(static_cast<Alignment>(v.toInt32())); });
    prop(
        dispid::Horizontal, "Horizontal", [this] { return Variant(horizontal_); },
        [this](const Variant &v) { setHorizontal(v.toBool()); });
    prop(
        dispid::ReverseGradient, "ReverseGradient", [this] { return Variant(reverseGradient_); },
        [this](const Variant &v) { setReverseGradient(v.toBool()); });
}

} // namespace lumetra
