#pragma once
// The push button most windows use, and the main window's busy banner: shows its caption
// in the given font and colours, reports a press (clicked) and can be hidden.
#include <QFont>
#include <QPushButton>

#include <cstdint>

namespace talvor::ui {

class StyledButton : public QPushButton {
    Q_OBJECT
public:
    explicit StyledButton(const QString &caption = QString(), QWidget *parent = nullptr);

    // The settings the windows give, colours as blue-green-red integers.
    void setBackColor(uint32_t ole);
    void setBackOver(uint32_t ole);
    void setForeColor(uint32_t ole);
    void setBorderColor(uint32_t ole);
    // 1: flat, borderless face (the banner); any other value: a framed button face.
    void setAppearance(int appearance);
    void setShowFocus(bool show);

    uint32_t backColor() const { return back_; }
    uint32_t backOver() const { return over_; }
    uint32_t foreColor() const { return fore_; }
    uint32_t borderColor() const { return border_; }
    int appearance() const { return appearance_; }

    // "MS Sans Serif" 8.25 point, the buttons' font.
    static QFont buttonFont(bool bold);
    // "Arial Black" 18 point bold, the banner's font.
    static QFont bannerFont();

private:
    void restyle();

    uint32_t back_ = 16108205;
    uint32_t over_ = 16108205;
    uint32_t fore_ = 0;
    uint32_t border_ = 7617536;
    int appearance_ = 5;
    bool showFocus_ = true;
};

} // namespace talvor::ui
