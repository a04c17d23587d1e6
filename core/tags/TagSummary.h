// The status line text for a tag's texts.
#pragma once

#include "core/tags/Id3v2Tag.h"

#include <QString>

// The status line text for tag texts (an ID3v2 tag's, or a trailer's as Id3v1Texts gives them):
// "#track", then artist, title, year and comment and "[genre]", each present one after ten
// spaces, blanks trimmed from both ends.
QString TagSummary(const Id3v2Texts& texts);
