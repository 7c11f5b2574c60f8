#pragma once
// Lumetra: a level bar that fills with equal segments as its Value moves from Min to Max.
// It draws only when a property changes, into a surface it keeps, so the widget repaints
// the last state from that surface.
#include "automation/dispatch.h"
#include "automation/units.h"
#include "lumetra/lumetra_export.h"
#include "lumetra/propertystore.h"

#include <QFrame>
#include <QImage>
#include <QString>

#include <cstdint>

class QLabel;

namespace lumetra {

inline constexpr const char *ProgId = "Ferolin.Lumetra";
inline constexpr const char *TypeLibraryName = "Ferolin";

using automation::twips;

// Blue-green-red colour integer to a colour (only the low 24 bits carry it).
LUMETRA_EXPORT QColor oleColour(int32_t bgr);

enum class GradientColour : int32_t {
    GradientNone = 0,
    GradientRed = 1,
    GradientGreen = 2,
    GradientBlue = 3,
    GradientCyan = 4,
    GradientYellow = 5,
    GradientMagenta = 6,
    GradientGrey = 7,
};

enum class CaptionType : int32_t {
    CaptionNone = 0,
    CaptionPercent = 1,
    CaptionValue = 2,
    CaptionCustom = 3,
};

enum class BorderStyle : int32_t {
    None = 0,
    FixedSingle = 1,
};

// Caption alignment.
enum class Alignment : int32_t {
    Left = 0,
    Right = 1,
    Centre = 2,
};

namespace dispid {
inline constexpr automation::DispId Caption = 1745027095;
inline constexpr automation::DispId CaptionType = 1745027096;
inline constexpr automation::DispId GapWidth = 1745027097;
inline constexpr automation::DispId DotWidth = 1745027098;
inline constexpr automation::DispId Value = 1745027099;
inline constexpr automation::DispId Min = 1745027100;
inline constexpr automation::DispId Max = 1745027101;
inline constexpr automation::DispId BarColour = 1745027102;
inline constexpr automation::DispId FontColour = 1745027103;
inline constexpr automation::DispId BackColour = 1745027104;
inline constexpr automation::DispId BorderStyle = 1745027105;
inline constexpr automation::DispId MarginSize = 1745027106;
inline constexpr automation::DispId GradientColour = 1745027107;
inline constexpr automation::DispId Alignment = 1745027108;
inline constexpr automation::DispId Horizontal = 1745027109;
inline constexpr automation::DispId ReverseGradient = 1745027110;
} // namespace dispid

// Layout of the last full redraw and how far the bar is drawn.
struct DrawingState {
    int16_t pitch = 0;
    int16_t segmentCount = 0;
    int16_t barLength = 0;
    int16_t farEdge = 0;
    int32_t lastDrawn = 0; // highest segment in the bar colour; 0 also when none is
};

// Every put that fails throws automation::AutomationError: Overflow for arithmetic that
// leaves 32 or 16 bits (the property keeps what was already assigned), DivisionByZero for
// a redraw of an empty range, InvalidPropertyValue for a border or alignment the widget
// does not have.
class LUMETRA_EXPORT Lumetra : public QFrame {
    Q_OBJECT
public:
    explicit Lumetra(QWidget *parent = nullptr);
    ~Lumetra() override;

    // Life-cycle hooks. Resize and show run from the widget's own events.
    void initialise();
    void readProperties(PropertyStore &store);
    void writeProperties(PropertyStore &store) const;

    // A host in design mode shows the control full.
    void setDesignMode(bool designMode) { designMode_ = designMode; }
    bool designMode() const { return designMode_; }

    // Outer size in twips, as a host gives it.
    void resizeTwips(int widthTwips, int heightTwips);

    int32_t backColour() const { return backColour_; }
    void setBackColour(int32_t colour);
    int32_t barColour() const { return barColour_; }
    void setBarColour(int32_t colour);
    int32_t fontColour() const { return fontColour_; }
    void setFontColour(int32_t colour);
    bool horizontal() const { return horizontal_; }
    void setHorizontal(bool horizontal);
    bool reverseGradient() const { return reverseGradient_; }
    void setReverseGradient(bool reverse);
    int32_t max() const { return max_; }
    void setMax(int32_t m);
    int32_t min() const { return min_; }
    void setMin(int32_t n);
    int32_t value() const { return value_; }
    void setValue(int32_t v);
    int32_t gapWidth() const { return gapWidth_; }
    void setGapWidth(int32_t width);
    int32_t dotWidth() const { return dotWidth_; }
    void setDotWidth(int32_t width);
    lumetra::CaptionType captionType() const { return captionType_; }
    void setCaptionType(lumetra::CaptionType type);
    lumetra::BorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(lumetra::BorderStyle style);
    int16_t marginSize() const { return marginSize_; }
    void setMarginSize(int16_t margin);
    lumetra::GradientColour gradientColour() const { return gradientColour_; }
    void setGradientColour(lumetra::GradientColour gradient);
    lumetra::Alignment alignment() const { return alignment_; }
    void setAlignment(lumetra::Alignment alignment);
    // Write only; used while the caption type is CaptionCustom.
    void setCaption(const QString &text);

    // The late-bound interface, by the fixed identifiers in lumetra::dispid.
    const automation::DispatchTable &dispatch() const { return dispatch_; }

    DrawingState drawingState() const;
    const QImage &surface() const { return surface_; }
    QLabel *captionLabel() const { return label_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void resized();
    void fullRedraw();
    void valueRedraw();
    void walk(int32_t from, int32_t to, bool erasing);
    void drawSegment(class QPainter &painter, int64_t i, bool erasing);
    QColor segmentColour(int64_t i, bool erasing) const;
    void applyBorder();
    void syncSurface();
    void buildDispatch();

    int32_t backColour_ = 0;
    int32_t barColour_ = 16776960;
    int32_t fontColour_ = 16777215;
    bool horizontal_ = true;
    bool reverseGradient_ = false;
    int32_t max_ = 100;
    int32_t min_ = 0;
    int16_t gapWidth_ = 2;
    int16_t dotWidth_ = 3;
    lumetra::CaptionType captionType_ = lumetra::CaptionType::CaptionPercent;
    lumetra::BorderStyle borderStyle_ = lumetra::BorderStyle::FixedSingle;
    int16_t marginSize_ = 5;
    lumetra::GradientColour gradientColour_ = lumetra::GradientColour::GradientNone;
    lumetra::Alignment alignment_ = lumetra::Alignment::Centre;
    int32_t value_ = 0;

    int16_t pitch_ = 0;
    int16_t segmentCount_ = 0;
    int16_t barLength_ = 0;
    int16_t farEdge_ = 0;
    int32_t lastDrawn_ = 0;

    bool designMode_ = false;
    QImage surface_;
    QLabel *label_ = nullptr;
    automation::DispatchTable dispatch_;
};

} // namespace lumetra
