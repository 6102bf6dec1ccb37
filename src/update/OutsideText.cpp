/*
 * Shortens long text by code points while QString counts UTF-16 units.
 */
#include "update/OutsideText.h"

namespace velmora::update {

QString clip_outside_text(const QString& text)
{
    if (text.size() <= kMaxShownCodePoints)
        return text; // fewer units than the limit: fewer code points too
    qsizetype units = 0;
    for (qsizetype points = 0; points < kMaxShownCodePoints && units < text.size(); ++points) {
        // An unpaired surrogate counts as one point. 201 emoji are 402 units; the loop stops at
        // 400.
        const bool pair =
            text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate();
        units += pair ? 2 : 1;
    }
    if (units == text.size())
        return text;
    return text.left(units) + QChar(0x2026);
}

} // namespace velmora::update
