#include "nestrel/addresstext.h"

#include <limits>

namespace nestrel {

int16_t leadingNumber(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    int32_t v = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        v = v * 10 + (text[i].unicode() - u'0');
        if (v > std::numeric_limits<int16_t>::max())
            return std::numeric_limits<int16_t>::max();
    }
    return static_cast<int16_t>(v);
}

namespace {
// 1-based position of the first '.' at or after 1-based position start; 0 when none.
qsizetype dotFrom(const QString &s, qsizetype start)
{
    qsizetype at = s.indexOf(u'.', start - 1);
    return at < 0 ? 0 : at + 1;
}
// Characters from 1-based position start to the end.
QString tailFrom(const QString &s, qsizetype start) { return start > s.size() ? QString() : s.mid(start - 1); }
} // namespace

std::array<std::optional<QString>, 4> splitAddressText(const QString &text)
{
    std::array<std::optional<QString>, 4> out;
    if (text.isEmpty()) {
        out.fill(QStringLiteral("0"));
        return out;
    }
    // Positions are 1-based with 0 for "not found". When a search finds no further dot,
    // the next search starts again from the front, so 10.0.0 gives 10, 0, 0, 10.
    qsizetype p = dotFrom(text, 1);
    if (p > 0)
        out[0] = text.left(p - 1);
    for (int i = 1; i < 4; ++i) {
        const qsizetype prev = p;
        p = dotFrom(text, prev + 1);
        if (p == 0)
            out[i] = tailFrom(text, prev + 1);
        else
            out[i] = text.mid(prev, p - prev - 1);
    }
    return out;
}

} // namespace nestrel
