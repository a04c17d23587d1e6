// Tests of reading and rendering ID3v2 tags: their size, damaged tags, and what mutagen reads back.
#include "core/tags/Id3v2Header.h"
#include "core/tags/Id3v2Tag.h"
#include "support/Mutagen.h"
#include "support/TestFiles.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace testfiles;

using namespace mutagen;

namespace {

QByteArray bigEndian32(qsizetype n) {
    QByteArray bytes(4, '\0');
    for (int i = 3; i >= 0; --i, n >>= 8)
        bytes[i] = char(n & 0xFF);
    return bytes;
}

QByteArray synchsafe32(qsizetype n) {
    QByteArray bytes(4, '\0');
    for (int i = 3; i >= 0; --i, n >>= 7)
        bytes[i] = char(n & 0x7F);
    return bytes;
}

// A frame as `version` (3 or 4) writes it, with its second flag byte and data as given.
QByteArray frameOf(int version, const char* id, char format, const QByteArray& data) {
    return QByteArray(id, 4) + (version == 3 ? bigEndian32(data.size()) : synchsafe32(data.size())) + '\0' +
           format + data;
}

// A tag of `version` holding `frames`, then 100 bytes of padding.
QByteArray tagOf(int version, const QByteArray& frames) {
    return QByteArray("ID3") + char(version) + QByteArray(2, '\0') + synchsafe32(frames.size() + 100) +
           frames + QByteArray(100, '\0');
}

// zlib's stream of `data`, as a compressed frame holds it.
QByteArray zlibOf(const QByteArray& data) {
    return qCompress(data).mid(4);
}

} // namespace

class TestId3v2Tag : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!Available())
            QSKIP("/usr/bin/python3 has no mutagen (python3-mutagen)");
    }

    void tagSizeFromHeader_data() {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<qint64>("size");
        QTest::newRow("2.3") << QByteArray("ID3\x03\x00\x00\x00\x00\x02\x01", 10) << qint64(10 + 257);
        QTest::newRow("2.4, all size bits")
            << QByteArray("ID3\x04\x00\x00\x7f\x7f\x7f\x7f", 10) << qint64(10 + (1 << 28) - 1);
        QTest::newRow("footer flagged")
            << QByteArray("ID3\x04\x00\x10\x00\x00\x00\x20", 10) << qint64(10 + 32 + 10);
        QTest::newRow("size byte over 0x7F")
            << QByteArray("ID3\x04\x00\x00\x00\x00\x80\x00", 10) << qint64(0);
        QTest::newRow("version 5") << QByteArray("ID3\x05\x00\x00\x00\x00\x00\x00", 10) << qint64(0);
        QTest::newRow("nine bytes") << QByteArray("ID3\x04\x00\x00\x00\x00\x00", 9) << qint64(0);
    }
    void tagSizeFromHeader() {
        QFETCH(QByteArray, header);
        QFETCH(qint64, size);
        QCOMPARE(Id3v2TagSize(header), size);
    }

    // A tag cut short by the file's end, or with a frame claiming more than there is, reads as
    // far as its frames are whole and never counts as room for an in-place write.
    void damagedTagsReadAsFarAsTheyGo() {
        const QByteArray file = read(fixture(QStringLiteral("peer-id3v2-and-id3v1.mp3")));
        const QByteArray tag = file.first(Id3v2TagSize(file));
        const Id3v2Texts texts{QStringLiteral("New"), {}, {}, {}, {}, {}, {}};
        for (qsizetype cut = kId3v2HeaderSize; cut < tag.size(); ++cut) {
            const std::optional<Id3v2Parsed> parsed = ParseId3v2Tag(tag.first(cut));
            QVERIFY(parsed);
            QVERIFY(parsed->frames <= 7);
            const std::optional<Id3v2Rendered> rendered =
                RenderId3v2Tag(tag.first(cut), texts, Id3FieldMask{});
            QVERIFY(rendered);
            QVERIFY(!rendered->fitsInPlace);
            QCOMPARE(ParseId3v2Tag(rendered->tag)->texts.title, texts.title);
        }
        QByteArray oversized = tag;
        oversized[kId3v2HeaderSize + 4] = '\x7f'; // the first frame's size, far beyond the tag
        const std::optional<Id3v2Parsed> parsed = ParseId3v2Tag(oversized);
        QVERIFY(parsed);
        QCOMPARE(parsed->frames, 0);
        QCOMPARE(parsed->padding, oversized.size() - kId3v2HeaderSize);
    }

    // A compressed frame Morwick reads is inflated by Morwick, up to a cap, and handed to TagLib
    // plain; one that inflates beyond the cap is not read, and kept as it is when written around.
    void compressedFramesWithinTheirCap_data() {
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<QString>("title");
        const QByteArray title = QByteArray("\0Zipped Title", 13);
        const QByteArray huge = '\0' + QByteArray(2 << 20, 'a');
        const QByteArray plainTitle = frameOf(3, "TIT2", 0, QByteArray("\0Plain", 6));
        QTest::newRow("2.3") << tagOf(3,
                                      frameOf(3, "TIT2", '\x80', bigEndian32(title.size()) + zlibOf(title)))
                             << "Zipped Title";
        QTest::newRow("2.4 with its data length")
            << tagOf(4, frameOf(4, "TIT2", '\x09', synchsafe32(title.size()) + zlibOf(title)))
            << "Zipped Title";
        QTest::newRow("2.3, inflating past the cap")
            << tagOf(3, frameOf(3, "TIT2", '\x80', bigEndian32(huge.size()) + zlibOf(huge))) << "";
        QTest::newRow("2.3, broken zlib data")
            << tagOf(3, frameOf(3, "TIT2", '\x80', bigEndian32(title.size()) + "not zlib at all")) << "";
        // A frame Morwick does not read is never inflated, whatever it claims.
        QTest::newRow("2.3, a frame not read claims 256 MiB")
            << tagOf(3, frameOf(3, "TXXX", '\x80', bigEndian32(256 << 20) + zlibOf(huge)) + plainTitle)
            << "Plain";
    }
    void compressedFramesWithinTheirCap() {
        QFETCH(QByteArray, tag);
        QFETCH(QString, title);
        const std::optional<Id3v2Parsed> parsed = ParseId3v2Tag(tag);
        QVERIFY(parsed);
        QCOMPARE(parsed->texts.title, title);
        // Written around (the artist alone), every frame stays byte for byte.
        const std::optional<Id3v2Rendered> rendered = RenderId3v2Tag(
            tag, Id3v2Texts{{}, QStringLiteral("Band"), {}, {}, {}, {}, {}}, maskOf(QStringLiteral("a")));
        QVERIFY(rendered);
        const qsizetype framesEnd = tag.size() - 100;
        QVERIFY(rendered->tag.contains(tag.sliced(kId3v2HeaderSize, framesEnd - kId3v2HeaderSize)));
        QCOMPARE(ParseId3v2Tag(rendered->tag)->texts.artist, QStringLiteral("Band"));
    }

    // Each shape of tag, made by mutagen in front of real audio, rendered with new texts and read
    // back by mutagen: the texts written, every other frame as it was, the version kept (2.2 and
    // none become 2.4), and a tag that fits in the old one's space exactly that size.
    void renderReadsBackInMutagen_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("oldTitle");
        QTest::addColumn<QString>("marks"); // t a l y c n g: title artist album year comment track genre
        QTest::addColumn<Id3v2Texts>("texts");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<int>("newVersion"); // what a file without a tag, or with a 2.2 tag, gets

        const Id3v2Texts longer{QStringLiteral("A Rather Longer New Title, Live at the Old Town Hall"),
                                QStringLiteral("The New Artist Name and the Orchestra of the Night"),
                                QStringLiteral("The New Album Name (Deluxe Edition, Remastered)"),
                                QStringLiteral("1999"),
                                QStringLiteral("a new, much longer comment than the old one was"),
                                QStringLiteral("7"),
                                QStringLiteral("Rock")};
        const Id3v2Texts russian{QStringLiteral(u"Тихая ночь над рекой, где звёзды горят до самого утра"),
                                 QStringLiteral(u"Ансамбль «Северное сияние»"),
                                 QStringLiteral(u"Песни у воды"),
                                 QStringLiteral("2003"),
                                 QStringLiteral(u"записано в Вологде, лето 2003 года"),
                                 QStringLiteral("12/14"),
                                 QStringLiteral("Folk")};
        const QString old = QStringLiteral("Old Title");
        QTest::newRow("no ID3v2, non-Latin texts") << "none" << old << "talycng" << russian << false << 3;
        QTest::newRow("2.3, picture and unknown frames, no room")
            << "v23" << old << "talycng" << longer << false << 3;
        QTest::newRow("2.3, room") << "v23-room" << old << "talycng" << longer << true << 3;
        QTest::newRow("2.3, non-Latin title over 30 characters")
            << "v23-room" << old << "talycng" << russian << true << 3;
        QTest::newRow("2.3 unsynchronised") << "v23-unsync" << old << "talycng" << longer << false << 3;
        QTest::newRow("2.3 with extended header")
            << "v23-extended" << old << "talycng" << longer << false << 3;
        QTest::newRow("2.4 unsynchronised") << "v24-unsync" << old << "talycng" << longer << false << 3;
        QTest::newRow("2.4 with footer") << "v24-footer" << old << "talycng" << longer << false << 3;
        QTest::newRow("2.4, room, title only")
            << "v24-room" << old << "t" << Id3v2Texts{russian.title, {}, {}, {}, {}, {}, {}} << true << 3;
        QTest::newRow("2.4, room, empty texts remove frames")
            << "v24-room" << old << "talycng"
            << Id3v2Texts{QStringLiteral("Only a title"), {}, {}, {}, {}, {}, {}} << true << 3;
        QTest::newRow("2.2 becomes 2.3") << "v22" << old << "tcn" << longer << false << 3;
        QTest::newRow("2.2 becomes 2.4 on request") << "v22" << old << "tcn" << longer << false << 4;
        QTest::newRow("no ID3v2, 2.4 on request") << "none" << old << "talycng" << russian << false << 4;
        // Frames TagLib refuses (empty, a small letter in the id, a data length flagged but not
        // given) ahead of the good ones: kept byte for byte, and the frames behind them still read.
        QTest::newRow("2.3, refused frames first")
            << "v23-room-odd" << old << "talycng" << longer << true << 3;
        QTest::newRow("2.4, refused frames first") << "v24-room-odd" << old << "tn" << longer << true << 3;
        QTest::newRow("2.4, refused frames first, no room")
            << "v24-odd" << old << "talycng" << longer << false << 3;
        // A genre frame read from its own bytes alone, though its data length claims more.
        QTest::newRow("2.4 genre claiming more than its frame")
            << "v24-room-tcon-dli" << old << "t" << longer << true << 3;
        // The footer bit of a 2.3 header: no footer, so the audio starts right after the tag.
        QTest::newRow("2.3 with the footer bit")
            << "v23-footer-bit-room" << old << "talycng" << longer << true << 3;
    }
    void renderReadsBackInMutagen() {
        QFETCH(QString, shape);
        QFETCH(QString, oldTitle);
        QFETCH(QString, marks);
        QFETCH(Id3v2Texts, texts);
        QFETCH(bool, fits);
        QFETCH(int, newVersion);
        const Id3FieldMask mask = maskOf(marks);

        QTemporaryDir dir;
        const QString before =
            copyFixture(QStringLiteral("cbr128-stereo-44k-noinfo.mp3"), dir.path(), "before.mp3");
        runPeer({QStringLiteral("make"), shape, before, oldTitle});
        const QByteArray file = read(before);
        const qint64 oldSize = Id3v2TagSize(file.first(10));
        QCOMPARE(oldSize == 0, shape == u"none");
        const QByteArray oldTag = file.first(oldSize);
        const QByteArray audio = file.sliced(oldSize);
        QCOMPARE(audio, read(fixture(QStringLiteral("cbr128-stereo-44k-noinfo.mp3"))));

        // Morwick's reading of the old tag.
        const std::optional<Id3v2Parsed> parsedOld = ParseId3v2Tag(oldTag);
        QCOMPARE(parsedOld.has_value(), shape != u"none");
        if (parsedOld) {
            const QString year =
                shape.startsWith(u"v24") ? QStringLiteral("2001-05-06") : QStringLiteral("2001");
            QCOMPARE(parsedOld->texts,
                     (Id3v2Texts{oldTitle, "Old Artist", "Old Album", year, "old comment", "3/12", "Rock"}));
        }

        const std::optional<Id3v2Rendered> rendered =
            RenderId3v2Tag(oldTag, texts, mask, Id3v2RenderRules{newVersion});
        QVERIFY(rendered);
        const int version = shape.startsWith(u"v23") ? 3 : shape.startsWith(u"v24") ? 4 : newVersion;
        QCOMPARE(rendered->version, version);
        QCOMPARE(rendered->fitsInPlace, fits);
        const std::optional<Id3v2Parsed> parsedNew = ParseId3v2Tag(rendered->tag);
        QVERIFY(parsedNew);
        if (fits)
            QCOMPARE(rendered->tag.size(), oldTag.size());
        else
            QCOMPARE(parsedNew->padding, kId3v2Padding);
        const QString after = dir.filePath(QStringLiteral("after.mp3"));
        write(after, rendered->tag + audio);

        // Morwick reads back what it wrote, and keeps what it did not write.
        const Id3v2Texts old = parsedOld ? parsedOld->texts : Id3v2Texts{};
        const Id3v2Texts expected{
            mask.title ? texts.title : old.title,       mask.artist ? texts.artist : old.artist,
            mask.album ? texts.album : old.album,       mask.year ? texts.year : old.year,
            mask.comment ? texts.comment : old.comment, mask.track ? texts.track : old.track,
            mask.genre ? texts.genre : old.genre};
        QCOMPARE(parsedNew->texts, expected);

        // mutagen reads the same. It takes a 2.3 header's footer bit as 2.4's, so the tag as it
        // was is read without the bit.
        QString reference = before;
        if (shape.startsWith(u"v23-footer-bit")) {
            reference = dir.filePath(QStringLiteral("reference.mp3"));
            QByteArray cleared = file;
            cleared[5] = char(cleared[5] & ~0x10);
            write(reference, cleared);
        }
        const QVariantMap was = dumpTag(reference);
        const QVariantMap now = dumpTag(after);
        QCOMPARE(now.value("version").toInt(), version);
        const QVariantMap nowTexts = now.value("texts").toMap();
        const QString yearId = version == 3 ? QStringLiteral("TYER") : QStringLiteral("TDRC");
        const std::pair<bool, std::pair<QString, QString>> written[] = {
            {mask.title, {"TIT2", texts.title}}, {mask.artist, {"TPE1", texts.artist}},
            {mask.album, {"TALB", texts.album}}, {mask.year, {yearId, texts.year}},
            {mask.track, {"TRCK", texts.track}}, {mask.genre, {"TCON", texts.genre}}};
        for (const auto& [marked, field] : written) {
            if (marked)
                QCOMPARE(nowTexts.value(field.first).toString(), field.second);
        }
        if (mask.comment) {
            const QVariantList comments = now.value("comments").toList();
            if (texts.comment.isEmpty())
                QVERIFY(comments.isEmpty());
            else
                QCOMPARE(comments, (QVariantList{QVariantList{"eng", texts.comment}}));
        }

        // Every other frame: byte for byte where the version is kept (mutagen's full reading of
        // each, unknown frames raw), as converted where it is not.
        const QString frames = shape == u"v22" ? "converted" : "frames";
        const QVariantMap wasFrames = was.value(frames).toMap();
        const QVariantMap nowFrames = now.value(frames).toMap();
        for (auto it = wasFrames.begin(); it != wasFrames.end(); ++it) {
            if (!isWritten(it.key(), mask))
                QCOMPARE(nowFrames.value(it.key()).toString(), it.value().toString());
        }
        for (auto it = nowFrames.begin(); it != nowFrames.end(); ++it) {
            if (!isWritten(it.key(), mask))
                QVERIFY2(wasFrames.contains(it.key()), qPrintable(it.key()));
        }
        QCOMPARE(now.value("unknown").toList(), was.value("unknown").toList());
    }
};

QTEST_GUILESS_MAIN(TestId3v2Tag)
#include "TestId3v2Tag.moc"
