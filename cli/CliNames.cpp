// Reading a filename format, folder-name format or genre from its number or its shown text.
#include "cli/CliNames.h"

#include "core/tags/Id3Tag.h"

#include <QStringList>
#include <array>

namespace {

// Trims the text and reads it as a decimal integer, taking it only when it lies in 0..count-1.
// With a count of 4, " 3 " gives 3, while "4", "-1" and "abc" give nothing, so callers that accept
// other words must check for them separately.
std::optional<int> number(const QString& text, int count) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok, 10);
    return ok && n >= 0 && n < count ? std::optional<int>(n) : std::nullopt;
}

// Spaces around separators and a trailing one do not count; "/" is "\".
QString dirnameKey(QString text) {
    // Turning "/" into "\" first lets the space removal below treat both spellings of the
    // separator the same way.
    text.replace(QLatin1Char('/'), QLatin1Char('\\'));
    text = text.simplified()
               .replace(QStringLiteral(" \\"), QStringLiteral("\\"))
               .replace(QStringLiteral("\\ "), QStringLiteral("\\"));
    // Only one trailing separator is dropped, so "artist\album\" and "artist\album" give the same
    // key.
    if (text.endsWith(QLatin1Char('\\')))
        text.chop(1);
    // Case folding lets a plain == in DirnameFormatNamed compare the keys without regard to case.
    return text.trimmed().toCaseFolded();
}

} // namespace

std::optional<FilenameFormat> FilenameFormatNamed(const QString& text) {
    // Numbers are tried before any caption, so a bare "2" always names format 2.
    if (const auto n = number(text, kFilenameFormatCount))
        return FilenameFormat(*n);
    // "-1" is taken here because number() rejects negatives; "none" matches in any case.
    if (text.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0 ||
        text.trimmed() == QLatin1String("-1"))
        return FilenameFormat::None;
    // Simplifying the input lets extra inner or outer spaces still match a caption.
    const QString wanted = text.simplified();
    for (int i = 0; i < kFilenameFormatCount; ++i) {
        const QString caption = QLatin1String(kFilenameFormatCaptions[size_t(i)]);
        // A caption "A / B" yields the spellings "A / B", "A" and "B". A caption without " / "
        // yields itself twice, which matches the same way.
        QStringList spellings = caption.split(QStringLiteral(" / "));
        spellings.prepend(caption);
        for (const QString& spelling : spellings) {
            if (wanted.compare(spelling, Qt::CaseInsensitive) == 0)
                return FilenameFormat(i);
        }
    }
    return std::nullopt;
}

std::optional<DirnameFormat> DirnameFormatNamed(const QString& text) {
    if (const auto n = number(text, kDirnameFormatCount))
        return DirnameFormat(*n);
    // The input and every caption go through the same key, so "/" against "\", spacing around
    // separators, a trailing separator and letter case never decide a match.
    const QString wanted = dirnameKey(text);
    // "no artist / album fetching" holds a "/" of its own, which the key turns like any other.
    for (int i = 0; i < kDirnameFormatCount; ++i) {
        if (wanted == dirnameKey(QLatin1String(kDirnameFormatCaptions[size_t(i)])))
            return DirnameFormat(i);
    }
    return std::nullopt;
}

std::optional<int> GenreNamed(const QString& text) {
    // An empty or blank text, or "none" in any case, means no genre and is checked before any
    // number or name.
    if (text.trimmed().isEmpty() || text.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return kNoGenre;
    // Numbers outside 0..kGenreCount-1 fall through to the name search, where they match nothing.
    if (const auto n = number(text, kGenreCount))
        return *n;
    for (int i = 0; i < kGenreCount; ++i) {
        // Only the input is trimmed; each genre name is compared as it stands, without regard to
        // case.
        if (text.trimmed().compare(QLatin1String(GenreNames[size_t(i)]), Qt::CaseInsensitive) == 0)
            return i;
    }
    return std::nullopt;
}
