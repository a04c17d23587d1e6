// Counting, cutting and locating characters (code points) in UTF-16 text.
#include "core/text/TextLength.h"

namespace {

// True when a pair starts at `i`: a high surrogate directly followed by a low one.
bool pairAt(QStringView text, qsizetype i) {
    // A high surrogate at the last unit, or one followed by anything but a low surrogate, is no
    // pair, so it counts as a character of its own.
    return i + 1 < text.size() && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate();
}

// True when `offset` falls between the two halves of a pair.
bool splitsPair(QStringView text, qsizetype offset) {
    return offset > 0 && offset < text.size() && pairAt(text, offset - 1);
}

} // namespace

qsizetype CharCount(QStringView text) {
    qsizetype count = text.size();
    // Starts from the unit count and takes one off for each pair; ++i skips the low half so it is
    // not tested again. Example: "a😀" has 3 units and a pair at 1, so the count is 2.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (pairAt(text, i)) {
            --count;
            ++i;
        }
    }
    return count;
}

qsizetype UnitOffset(QStringView text, qsizetype position) {
    qsizetype offset = 0;
    // Steps one character at a time, 2 units for a pair and 1 otherwise; a position <= 0 never
    // enters the loop and gives 0, and the end bound turns a position past the end into
    // text.size().
    for (qsizetype n = 0; n < position && offset < text.size(); ++n)
        offset += pairAt(text, offset) ? 2 : 1;
    return offset;
}

qsizetype CharPosition(QStringView text, qsizetype offset) {
    if (offset >= text.size())
        return CharCount(text);
    // An offset on the low half moves back to the pair's start so that pair is not counted.
    // Example: "😀b" at offset 1 becomes 0, which is position 0.
    if (splitsPair(text, offset))
        --offset;
    return offset <= 0 ? 0 : CharCount(text.first(offset));
}

QString LeftChars(const QString& text, qsizetype n) {
    return text.left(UnitOffset(text, n));
}

QString MidChars(const QString& text, qsizetype position, qsizetype n) {
    if (position < 0)
        position = 0;
    const qsizetype begin = UnitOffset(text, position);
    if (n < 0)
        return text.mid(begin);
    // `n` is counted in the view starting at `begin`, so the result is relative to `begin`; a
    // begin at the end gives an empty view, then 0, then the empty string.
    const qsizetype end = begin + UnitOffset(QStringView(text).mid(begin), n);
    return text.mid(begin, end - begin);
}

QString ChopChars(const QString& text, qsizetype n) {
    const qsizetype count = CharCount(text);
    return n >= count ? QString() : LeftChars(text, count - n);
}

qsizetype IndexOfChars(QStringView text, QStringView what, qsizetype from) {
    if (what.isEmpty())
        return -1;
    // A match that starts or ends between the halves of a pair is skipped, and the search goes on
    // one unit later.
    for (qsizetype p = text.indexOf(what, from); p >= 0; p = text.indexOf(what, p + 1)) {
        if (!splitsPair(text, p) && !splitsPair(text, p + what.size()))
            return p;
    }
    return -1;
}

bool HasStraySurrogate(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (pairAt(text, i)) {
            ++i;
            continue;
        }
        const char16_t c = text[i].unicode();
        // Lone surrogates in U+DC80..U+DCFF are the escaped bytes DecodeFileName makes, so they do
        // not count as stray.
        if (QChar::isSurrogate(c) && !(c >= 0xDC80 && c <= 0xDCFF))
            return true;
    }
    return false;
}
