// Making the benchmarks' folders of tagged MP3 files, small and large, and renaming them back.
#include "bench/BenchData.h"

#include "naming/Formats.h"
#include "naming/TrimFilename.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>

// The tagged fixture must start with "ID3" and hold at least 10 + 128 bytes, so that both an ID3v2
// header and a 128-byte ID3v1 trailer can be cut from it.
Audio loadAudio() {
    const QString dir = qEnvironmentVariable("MORWICK_FIXTURES");
    Audio a;
    a.small = readWhole(dir + QStringLiteral("/short-under-10k.mp3"));
    a.body = readWhole(dir + QStringLiteral("/cbr128-stereo-44k-noinfo.mp3"));
    const QByteArray tagged = readWhole(dir + QStringLiteral("/peer-id3v2-and-id3v1.mp3"));
    if (a.small.isEmpty() || a.body.isEmpty() || tagged.size() < 10 + 128 || !tagged.startsWith("ID3"))
        die("set MORWICK_FIXTURES to the folder of Morwick's MP3 fixtures (short-under-10k.mp3, "
            "cbr128-stereo-44k-noinfo.mp3, peer-id3v2-and-id3v1.mp3)");
    const auto* h = reinterpret_cast<const uint8_t*>(tagged.constData());
    // ID3v2 header bytes 6 to 9 hold a syncsafe size, 7 bits each, that does not count the 10-byte
    // header. For example, bytes 00 00 02 01 give 2 << 7 | 1 = 257, plus 10 = 267 bytes.
    const int v2size = 10 + ((h[6] & 0x7F) << 21 | (h[7] & 0x7F) << 14 | (h[8] & 0x7F) << 7 | (h[9] & 0x7F));
    a.leadingV2 = tagged.left(v2size);
    // An ID3v1 tag is the file's last 128 bytes and starts with "TAG".
    a.trailerV1 = tagged.right(128);
    if (!a.trailerV1.startsWith("TAG"))
        die("peer-id3v2-and-id3v1.mp3 does not end in an ID3v1 tag");
    return a;
}

// Whole copies are appended until the size reaches `megabytes` MiB, so the result may overshoot by
// less than one body. A 100000-byte body at 1 MiB (1048576 bytes) takes 11 copies, giving 1100000
// bytes. Reserving want + body.size() covers that overshoot, and 0 megabytes gives an empty array.
QByteArray repeatedBody(const QByteArray& body, int megabytes) {
    const qsizetype want = qsizetype(megabytes) << 20;
    QByteArray out;
    out.reserve(want + body.size());
    while (out.size() < want)
        out += body;
    return out;
}

// ---------------------------------------------------------------------------------------------
// Small files

namespace {

constexpr int kTinyStream = 400; // bytes of the stream in each tiny file

// The same content is written under each name, with the track taken as i % 100. For example, i =
// 123 gives "23. Song 123.mp3". The folder is created first and kept in the file system's
// encoding.
SmallSet makeSet(const QString& dir, const QByteArray& content, int files) {
    SmallSet set{QFile::encodeName(dir).toStdString(), {}};
    QDir().mkpath(dir);
    for (int i = 0; i < files; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%02d. Song %d.mp3", i % 100, i);
        set.names.emplace_back(name);
        writeFile((set.dir + '/' + name).c_str(), content);
    }
    return set;
}

} // namespace

SmallSet makeSmallSet(const QString& root, const Audio& audio, int files) {
    return makeSet(root + QStringLiteral("/tag"), audio.small + audio.trailerV1, files);
}

SmallSet makeTinySet(const QString& root, const Audio& audio, int files) {
    // Each tiny file is the first 400 bytes of the short stream followed by the 128-byte ID3v1
    // tag.
    return makeSet(root + QStringLiteral("/scale"), audio.small.left(kTinyStream) + audio.trailerV1, files);
}

int tinyFileBytes(const Audio& audio) {
    // This does the same arithmetic as makeTinySet without writing anything. If the short stream
    // is at least 400 bytes long, the result is 400 + 128 = 528.
    return int(audio.small.left(kTinyStream).size() + audio.trailerV1.size());
}

RenameSet makeRenameSet(const SmallSet& set, int n) {
    // Only the first n files take part: the others stay where they are.
    RenameSet r;
    r.dir = set.dir + "-rename";
    QDir().mkpath(QString::fromStdString(r.dir));
    // `n` must not exceed set.names.size(), because names are indexed unchecked. All four lists
    // are filled in the same order, so index i names the same file in each.
    for (int i = 0; i < n; ++i) {
        const std::string& f = set.names[size_t(i)];
        if (::rename((set.dir + '/' + f).c_str(), (r.dir + '/' + f).c_str()) != 0)
            die("moving the rename set");
        r.plain.push_back(f);
        const QString built =
            BuildFilename(i % 100, QStringLiteral("Some Band"), QStringLiteral("Song %1").arg(i),
                          FilenameFormat::TrackArtistTitle, TrackSeparator::Dot);
        r.fromTags.push_back(built.toStdString());
        char u[64];
        std::snprintf(u, sizeof u, "%02d_song_%d.mp3", i % 100, i);
        r.untidy.emplace_back(u);
        // The expected tidy name comes from the program's own TrimFilename, so it matches what the
        // benchmarked task produces.
        r.tidy.push_back(TrimFilename(QString::fromLatin1(u), FilenameFormat::TrackTitle,
                                      NameCase::Capitalize, TrackSeparator::Dot)
                             .toStdString());
    }
    return r;
}

namespace {

// The floor's rename: the kernel's no-replace rename, the names known.
void floorRename(const std::string& from, const std::string& to) {
    // RENAME_NOREPLACE makes the kernel refuse an existing target rather than overwrite it. Any
    // failure prints the two names and the errno text, then exits.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        std::fprintf(stderr, "bench_suite: renameat2 \"%s\" -> \"%s\": %s\n", from.c_str(), to.c_str(),
                     std::strerror(errno));
        std::exit(1);
    }
}

} // namespace

void renameAll(const Names& from, const Names& to) {
    // `to` must hold at least as many names as `from`.
    for (size_t i = 0; i < from.size(); ++i)
        floorRename(from[i], to[i]);
}

void expectAll(const Names& names, const char* what) {
    // Only three samples are checked, and `names` must not be empty because front() and back() are
    // read.
    for (const std::string& f : {names.front(), names[names.size() / 2], names.back()})
        if (!exists(f))
            die(what);
}

// ---------------------------------------------------------------------------------------------
// Large files

void BigSet::prepare(const QByteArray& content) const {
    // Each file is overwritten with `content`.
    for (const std::string& f : names)
        writeFile((dir + '/' + f).c_str(), content);
}

void BigSet::retag() const {
    for (const std::string& f : names)
        appendFile((dir + '/' + f).c_str(), trailerV1);
}

std::string BigSet::stripped() const {
    // Only the first and last files are sampled, and a file counts as bare when its size equals
    // body.size().
    for (const std::string& f : {names.front(), names.back()})
        if (fileSize((dir + '/' + f).c_str()) != body.size())
            return f + " still has tags";
    return {};
}

void BigSet::bare() const {
    // Files are rewritten only when the sample check finds tags, so an already bare set costs no
    // writes.
    if (!stripped().empty())
        prepare(body);
}

std::optional<BigSet> makeBigSet(const Config& cfg, const QString& root, const Audio& audio,
                                 std::string& skipNote, const char* folder) {
    BigSet set;
    set.body = repeatedBody(audio.body, cfg.bigMegabytes);
    set.both = audio.leadingV2 + set.body + audio.trailerV1;
    set.trailerV1 = audio.trailerV1;
    // The space needed is bigFiles times the size of one file with both tags, in GB, plus 1. The
    // check below asks for 2 GB more again. Ten files of 1e8 bytes need 2 GB, so at least 4 GB
    // must be free.
    const double needGB = double(cfg.bigFiles) * set.both.size() / 1e9 + 1;
    if (freeGigabytes(root) < needGB + 2) {
        char note[160];
        std::snprintf(note, sizeof note, "skipped: %.1f GB free where the files need %.1f GB",
                      freeGigabytes(root), needGB);
        skipNote = note;
        return std::nullopt;
    }
    set.dir = QFile::encodeName(root + QLatin1Char('/') + QLatin1String(folder)).toStdString();
    QDir().mkpath(QString::fromStdString(set.dir));
    for (int i = 0; i < cfg.bigFiles; ++i)
        set.names.push_back("Track " + std::to_string(i) + ".mp3");
    return set;
}
