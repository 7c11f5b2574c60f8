// Feeds arbitrary text (as UTF-8 and as Latin-1) to the template text parser: it never
// writes past its buffer, never writes a position the text does not reach, counts what it
// stores, and a text it accepts as a template is written back as the same values.
#include "../check.h"
#include "talvor/personnel.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int32_t fill = 0x5a5a5a5a;

void parse(const QString &text, std::size_t room)
{
    // One guard value on each side of the room the parser is given.
    std::array<int32_t, talvor::enrollBufferSize + 2> buffer;
    buffer.fill(fill);
    const std::span<int32_t> inner(buffer.data() + 1, room);
    const talvor::TemplateParse result = talvor::parseTemplateText(text, inner);
    CHECK(buffer[0] == fill);
    CHECK(buffer[room + 1] == fill);
    const std::size_t written = std::min(result.values, room);
    for (std::size_t i = written; i < room; ++i)
        CHECK(inner[i] == fill);
    // Without a digit there is no number.
    bool digit = false;
    for (const QChar c : text)
        digit = digit || (c >= u'0' && c <= u'9');
    if (!digit)
        CHECK(result.values == 0);

    if (const auto values = talvor::templateFromText(text)) {
        CHECK(result.clean && result.values == talvor::templateValueCount);
        for (std::size_t i = 0; i < std::min(room, values->size()); ++i)
            CHECK(inner[i] == (*values)[i]);
        const QString again = talvor::templateText(*values);
        CHECK(talvor::templateFromText(again) == values);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QString &text : {QString::fromUtf8(bytes), QString::fromLatin1(bytes)}) {
        parse(text, talvor::enrollBufferSize);
        parse(text, 3);
        parse(text, 0);
    }
    return 0;
}
