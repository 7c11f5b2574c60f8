#pragma once
// The text rules of the address box, free of widgets so they can be tested and fuzzed alone.
#include "nestrel/nestrel_export.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>

namespace nestrel {

// The number a field's text starts with: leading blanks skipped, then ASCII digits; 0 when
// there are none. Saturates at the 16-bit maximum so no text can overflow it.
NESTREL_EXPORT int16_t leadingNumber(QStringView text);

// How a Text put distributes a dotted text over the four fields. An empty optional means
// the field keeps its text (a step that cannot run is skipped). An empty text gives "0"
// for every field.
NESTREL_EXPORT std::array<std::optional<QString>, 4> splitAddressText(const QString &text);

} // namespace nestrel
