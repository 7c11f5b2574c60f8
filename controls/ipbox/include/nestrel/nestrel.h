#pragma once
// Nestrel: an IPv4 address entry box of four small numeric fields that behaves as one text
// box. Hosts in C++ use the typed members; late-bound hosts go through dispatch().
#include "automation/dispatch.h"
#include "automation/variant.h"
#include "nestrel/nestrel_export.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace nestrel {

class Nestrel;

// One of the four entry fields. Filters typing and reports focus and clicks to its box.
class AddressField : public QLineEdit {
    Q_OBJECT
public:
    AddressField(Nestrel *box, int index, QWidget *parent);
    int index() const { return index_; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    Nestrel *box_;
    int index_;
};

class NESTREL_EXPORT Nestrel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE setText)
    Q_PROPERTY(bool Locked READ Locked WRITE setLocked)
public:
    static constexpr const char *progId = "IPAddrTextBox.Nestrel";
    static constexpr const char *typeLibrary = "IPAddrTextBox";

    // Member identifiers for late-bound hosts.
    static constexpr automation::DispId DispidLocked = 1745027072;
    static constexpr automation::DispId DispidText = 1745027073;
    static constexpr automation::DispId DispidSetFieldMax = 1610809354;
    static constexpr automation::DispId DispidSetFieldMin = 1610809355;
    static constexpr automation::DispId DispidGetFieldValue = 1610809356;
    // Event identifiers.
    static constexpr automation::DispId EventChange = 1;
    static constexpr automation::DispId EventClick = 2;
    static constexpr automation::DispId EventOutOfRange = 3;

    static constexpr int FieldCount = 4;

    explicit Nestrel(QWidget *parent = nullptr);

    // The four field values joined by "." (each the number its text starts with).
    QString Text() const;
    // Distributes a dotted text over the fields; never moves the focus. Each field keeps at
    // most three characters, so a longer part is cut to its first three.
    void setText(const QString &text);

    bool Locked() const;
    void setLocked(bool locked);

    // Index outside 0..3 is ignored. Neither touches the field's text.
    void SetFieldMax(int16_t Index, int16_t nMax);
    void SetFieldMin(int16_t Index, int16_t nMin);
    // The number field Index starts with; 0 for an index outside 0..3.
    int16_t GetFieldValue(int16_t Index) const;

    const automation::DispatchTable &dispatch() const { return dispatch_; }

    // Late-bound event sink: the handler gets the event's arguments (OutOfRange: Index as a
    // 16-bit Variant). Returns an invalid connection for an unknown identifier.
    using EventHandler = std::function<void(const std::vector<automation::Variant> &)>;
    QMetaObject::Connection connectEvent(automation::DispId id, EventHandler handler);

    QLineEdit *field(int index) const;

signals:
    void Change();
    void Click();
    void OutOfRange(qint16 Index);

private:
    friend class AddressField;
    void fieldTextChanged(int index);
    void moveFocusTo(int index);
    void fieldLostFocus(int index);
    void buildDispatch();

    QFrame *picBoard_;
    std::array<AddressField *, FieldCount> txtIP_{};
    std::array<QLabel *, FieldCount - 1> labPoint_{};
    std::array<int16_t, FieldCount> min_{};
    std::array<int16_t, FieldCount> max_{};
    // Set while Text is put and while an out-of-range report runs: no automatic advance
    // and no second report then.
    bool busy_ = false;
    automation::DispatchTable dispatch_;
};

} // namespace nestrel
