// The status line text for a tag's texts.
#include "core/tags/TagSummary.h"

#include "core/text/AnsiText.h"

QString TagSummary(const Id3v2Texts& texts) {
    const QString gap(10, QLatin1Char(' '));
    QString text;
    if (!texts.track.isEmpty())
        text += QLatin1Char('#') + texts.track;
    for (const QString* field : {&texts.artist, &texts.title, &texts.year, &texts.comment}) {
        if (!field->isEmpty())
            text += gap + *field;
    }
    if (!texts.genre.isEmpty())
        text += gap + QLatin1Char('[') + texts.genre + QLatin1Char(']');
    // Fields are joined in a fixed order, each non-empty one after a ten-space gap; with no track
    // the text would open with a gap, which this trim removes.
    return TrimControl(text);
}
