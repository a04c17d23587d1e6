// Splitting and building file names by format, Artist and Album from a folder's path.
#include "naming/Formats.h"

#include "core/text/TextLength.h"

namespace {

// The fixed pieces of a name: the separators that follow a two-character track number and sit
// between artist and title, and the extension that SplitFilename drops by length alone.
const QString kTrackDot = QStringLiteral(". ");
const QString kDash = QStringLiteral(" - ");
const QString kExtension = QStringLiteral(".mp3");
constexpr int kExtensionLength = 4;
constexpr int kTrackWidth = 2;

// Characters first..last, counted from 1; empty when the range holds nothing.
QString chars(const QString& s, qsizetype first, qsizetype last) {
    if (first < 1)
        first = 1;
    if (first > last)
        return {};
    return MidChars(s, first - 1, last - first + 1);
}

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Character position (from 1) of the first `what` in `s`, 0 when there is none.
qsizetype find(const QString& s, const QString& what) {
    const qsizetype offset = IndexOfChars(s, what);
    return offset < 0 ? 0 : CharPosition(s, offset) + 1;
}

// Compares characters 3 onward, just past the two-character track number: "07. Song" holds ". " at
// 3..4.
bool startsWithTrackSeparator(const QString& name, const QString& sep) {
    return chars(name, 3, 2 + CharCount(sep)) == sep;
}

// With no slash, lastIndexOf gives -1 and mid(0) returns the whole path.
QString lastComponent(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The root "/a" has its slash at 0 and so gives the empty parent.
QString parentPath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

} // namespace

// At most two digits are read, so the value stays within -99..99 and cannot overflow.
int TrackNumber(const QString& name) {
    const QString text = LeftChars(name, kTrackWidth);
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i == text.size())
        return 0; // blanks or a bare sign: not a number
    int value = 0;
    for (; i < text.size(); ++i) {
        if (!isDigit(text.at(i)))
            return 0;
        value = value * 10 + (text.at(i).unicode() - '0');
    }
    return negative ? -value : value;
}

SplitName SplitFilename(const QString& name, FilenameFormat format, const QString& artistField) {
    SplitName out;
    const qsizetype L = CharCount(name);
    switch (format) {
    // The title runs from just after "xx. " (character 5) or "xx - " (character 6) to before the
    // extension: "07. Song.mp3" has L = 12 and gives characters 5..8. Without either separator the
    // title stays empty, which marks a format error.
    case FilenameFormat::TrackTitle:
        out.track = TrackNumber(name);
        if (startsWithTrackSeparator(name, kTrackDot))
            out.title = chars(name, 5, L - kExtensionLength);
        else if (startsWithTrackSeparator(name, kDash))
            out.title = chars(name, 6, L - kExtensionLength);
        out.artist = artistField;
        out.formatError = out.title.isEmpty();
        break;
    case FilenameFormat::TrackArtistTitle: {
        out.track = TrackNumber(name);
        QString rest; // still holds the extension
        if (startsWithTrackSeparator(name, kTrackDot))
            rest = chars(name, 5, L);
        else if (startsWithTrackSeparator(name, kDash))
            rest = chars(name, 6, L);
        // For rest "Artist - Song.mp3" (17 characters), p = 7: the artist is characters 1..6 and
        // the title runs from 10, past " - ", to 13.
        const qsizetype p = rest.isEmpty() ? 0 : find(rest, kDash);
        if (p > 0) {
            out.artist = chars(rest, 1, p - 1);
            out.title = chars(rest, p + 3, CharCount(rest) - kExtensionLength);
        } else {
            out.formatError = true;
        }
        break;
    }
    case FilenameFormat::ArtistTitle: {
        const qsizetype p = find(name, kDash);
        if (p >= 1) {
            out.artist = chars(name, 1, p - 1);
            out.title = chars(name, p + 3, L - kExtensionLength);
        } else {
            out.formatError = true;
        }
        break;
    }
    case FilenameFormat::Title:
        // A name of four characters or fewer gives an empty title, as chars returns nothing when
        // first > last.
        out.title = chars(name, 1, L - kExtensionLength);
        out.artist = artistField;
        break;
    case FilenameFormat::None:
        break;
    }
    return out;
}

QString BuildFilename(int track, const QString& artist, const QString& title, FilenameFormat format,
                      TrackSeparator separator) {
    QString number;
    // "%2.2d" pads to two digits: 7 gives "07", -3 gives "-03". Track 0 adds neither number nor
    // separator.
    if (track != 0)
        number = QString::asprintf("%2.2d", track) + (separator == TrackSeparator::Dot ? kTrackDot : kDash);
    switch (format) {
    case FilenameFormat::TrackTitle:
        return number + title + kExtension;
    case FilenameFormat::TrackArtistTitle:
        return number + artist + kDash + title + kExtension;
    case FilenameFormat::ArtistTitle:
        return artist + kDash + title + kExtension;
    case FilenameFormat::Title:
        return title + kExtension;
    case FilenameFormat::None:
        break;
    }
    return {};
}

ArtistAlbum ArtistAlbumFromPath(const QString& path, DirnameFormat format, bool artistEnabled,
                                bool albumEnabled) {
    std::optional<QString> artist;
    std::optional<QString> album;
    switch (format) {
    case DirnameFormat::ArtistDashAlbum: {
        const QString comp = lastComponent(path);
        // "Abba - Gold" has " - " at p = 5, so the artist is characters 1..4 and the album starts
        // at zero-based index 7. Without a dash the whole folder is the album and the artist is
        // left absent.
        const qsizetype p = find(comp, kDash);
        if (p > 0) {
            artist = chars(comp, 1, p - 1);
            album = MidChars(comp, p - 1 + CharCount(kDash));
        } else {
            album = comp;
        }
        break;
    }
    case DirnameFormat::ArtistSlashAlbum:
        album = lastComponent(path);
        artist = lastComponent(parentPath(path));
        break;
    case DirnameFormat::ArtistAlbumDisc: {
        // The last component is taken as the disc folder and skipped, so album and artist come
        // from the two above it.
        const QString withoutDisc = parentPath(path);
        album = lastComponent(withoutDisc);
        artist = lastComponent(parentPath(withoutDisc));
        break;
    }
    case DirnameFormat::Artist:
        artist = lastComponent(path);
        break;
    case DirnameFormat::Album:
        album = lastComponent(path);
        break;
    case DirnameFormat::Unselected:
    case DirnameFormat::NoFetching:
        break;
    }
    // Only values the format produced and whose field is enabled are returned, each cut to
    // kArtistAlbumWidth characters.
    ArtistAlbum out;
    if (artist && artistEnabled)
        out.artist = LeftChars(*artist, kArtistAlbumWidth);
    if (album && albumEnabled)
        out.album = LeftChars(*album, kArtistAlbumWidth);
    return out;
}

QString RemoveInvalidChars(const QString& text) {
    static const QString invalid = QStringLiteral("\"*/:<>?\\|");
    QString out;
    out.reserve(text.size());
    // Goes by single UTF-16 units, so a surrogate is kept, never tested against the nine
    // characters.
    for (QChar c : text) {
        if (!invalid.contains(c))
            out.append(c);
    }
    return out;
}
