// Tests of the ID3v1 tag: its field setters, genres, Windows-1252 texts, reads, writes and failures.
#include "core/files/IoError.h"
#include "core/tags/Id3Tag.h"
#include "core/tags/TagFile.h"
#include "core/text/AnsiText.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace testfiles;

class TestTag : public QObject {
    Q_OBJECT

private:
    // One directory is shared by all test functions of this object and is not reset between them.
    // Tests therefore use distinct file names, and readWrite rewrites rw.mp3 at the start of each
    // row.
    QTemporaryDir dir_;
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

private slots:
    void textFieldSetters() {
        ID3Tag tag{};
        // Pre-filling with 'x' shows that the setter writes every byte of the field, not only the
        // text.
        std::memset(tag.title, 'x', kTextWidth);
        // Thirty-two characters go in and only the first 30 are kept. Nothing spills into the next
        // field.
        SetTextField(QString(31, QLatin1Char('a')) + QLatin1Char('b'), tag.title);
        QCOMPARE(QByteArray(tag.title, kTextWidth), QByteArray(30, 'a'));
        // An empty text zero-fills all 30 bytes.
        SetTextField(QString(), tag.title);
        QCOMPARE(QByteArray(tag.title, kTextWidth), QByteArray(30, '\0'));
        SetTextField(QStringLiteral(" Song "), tag.artist);
        // Only the first 7 bytes are compared: the blanks on both sides are kept, and byte 6 is
        // the zero padding.
        QCOMPARE(QByteArray(tag.artist, 7), QByteArray(" Song \0", 7)); // no trimming

        std::memset(tag.comment, 'x', kCommentWidth);
        SetCommentField(QString(40, QLatin1Char('c')), tag.comment);
        QCOMPARE(QByteArray(tag.comment, kCommentWidth), QByteArray(28, 'c'));
        // The tag was zero-initialised, so a nonzero byte here would mean the 28-byte comment
        // overran its field.
        QCOMPARE(tag.zero, uint8_t(0)); // the comment never spills into byte 125

        // A short year is padded with zeros to 4 bytes, while a long one keeps only its first 4
        // characters, as the "20045" case below shows.
        const auto year = YearField(QStringLiteral("98"));
        QCOMPARE(QByteArray(year.data(), 4), QByteArray("98\0\0", 4));
        QCOMPARE(QByteArray(YearField(QStringLiteral("20045")).data(), 4), QByteArray("2004"));
    }

    // The setters keep the first 30 (28, 4) characters, not UTF-16 units: an emoji is one
    // character and becomes one "?", and an escaped file-name byte is one character too.
    void settersCountCharacters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<QByteArray>("comment");
        QTest::addColumn<QByteArray>("year");
        // One character stored as two UTF-16 units. Counting units would keep only 15 emoji in a
        // title.
        const QString emoji = QStringLiteral(u"\U0001F600");
        auto repeat = [](const QString& t, int n) {
            QString out;
            for (int i = 0; i < n; ++i)
                out += t;
            return out;
        };
        const QByteArray q30(30, '?');
        QTest::newRow("30 emoji") << repeat(emoji, 30) << q30 << QByteArray(28, '?') << QByteArray("????");
        QTest::newRow("31 emoji") << repeat(emoji, 31) << q30 << QByteArray(28, '?') << QByteArray("????");
        // The text is 31 characters: 29 'a', the emoji and 'b'. The 30th is the emoji, so the
        // title ends in a single '?'. The comment keeps 28 'a' and the year keeps "aaaa".
        QTest::newRow("emoji at the cut")
            << QString(29, QLatin1Char('a')) + emoji + QLatin1Char('b') << QByteArray(29, 'a') + '?'
            << QByteArray(28, 'a') << QByteArray("aaaa");
        // Five characters in all. The title is "?1999" followed by 25 zero bytes, the comment is
        // "?1999" followed by 23 zero bytes, and the 4-wide year cuts the text to "?199".
        QTest::newRow("year after an emoji")
            << emoji + QStringLiteral("1999") << QByteArray("?1999") + QByteArray(25, '\0')
            << QByteArray("?1999") + QByteArray(23, '\0') << QByteArray("?199");
        // Two lone low surrogates follow 29 'a', 31 characters in all. The title keeps the first
        // escaped one as '?' and drops the second.
        QTest::newRow("escaped bytes")
            << QString(29, QLatin1Char('a')) + QStringLiteral(u"\xDC80\xDC81") << QByteArray(29, 'a') + '?'
            << QByteArray(28, 'a') << QByteArray("aaaa");
    }
    void settersCountCharacters() {
        QFETCH(QString, text);
        QFETCH(QByteArray, title);
        QFETCH(QByteArray, comment);
        QFETCH(QByteArray, year);
        ID3Tag tag{};
        SetTextField(text, tag.title);
        QCOMPARE(QByteArray(tag.title, kTextWidth), title);
        SetCommentField(text, tag.comment);
        QCOMPARE(QByteArray(tag.comment, kCommentWidth), comment);
        QCOMPARE(QByteArray(YearField(text).data(), kYearWidth), year);
    }

    // 255 means "no such genre". Matching is exact and case-sensitive, so "rock" is not found. The
    // odd spellings are those of the table itself, and "Thrash Metal" is absent from its 145
    // entries.
    void genreIndex_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");
        QTest::newRow("first") << "Blues" << 0;
        QTest::newRow("Rock") << "Rock" << 17;
        QTest::newRow("odd spelling") << "Psychadelic" << 67;
        QTest::newRow("odd spelling 2") << "Rhytmic Soul" << 118;
        QTest::newRow("last") << "Trash Metal" << 144;
        QTest::newRow("lower case") << "rock" << 255;
        QTest::newRow("empty") << "" << 255;
        QTest::newRow("from longer lists") << "Thrash Metal" << 255;
        QTest::newRow("unknown") << "Polka Punk" << 255;
    }
    void genreIndex() {
        QFETCH(QString, name);
        QFETCH(int, index);
        QCOMPARE(GenreIndex(name), index);
        // The name-to-index lookup is checked in reverse only for names that were found.
        if (index != 255)
            QCOMPARE(GenreName(index), name);
    }

    void genreTable() {
        // The table holds 145 names with no duplicates, and indexes past its end, 145 and 255
        // alike, give an empty name.
        QCOMPARE(int(GenreNames.size()), 145);
        QSet<QString> seen;
        for (const char* name : GenreNames)
            seen.insert(QString::fromLatin1(name));
        QCOMPARE(seen.size(), 145);
        QCOMPARE(GenreName(145), QString());
        QCOMPARE(GenreName(255), QString());
    }

    // ReadTextField strips blanks, zeros and control characters at both ends only. A zero byte
    // between letters survives, and 0xA0 is read as U+00A0, which is not stripped.
    void readBackTrim_data() {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("trailing blanks and zeros") << QByteArray("Song  \0\0", 8) << "Song";
        QTest::newRow("leading blanks") << QByteArray("  Song") << "Song";
        QTest::newRow("control characters") << QByteArray("\t\x01Song\r\n") << "Song";
        QTest::newRow("zero byte inside stays")
            << QByteArray("A\0B\0\0", 5) << QString::fromLatin1("A\0B", 3);
        QTest::newRow("no-break space stays")
            << QByteArray("\xa0Song\xa0") << QString::fromUtf8("\u00a0Song\u00a0");
        QTest::newRow("all zero") << QByteArray(30, '\0') << "";
    }
    void readBackTrim() {
        QFETCH(QByteArray, field);
        QFETCH(QString, text);
        QCOMPARE(ReadTextField(field.constData(), int(field.size())), text);
    }

    void windows1252_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("readBack");
        // Windows-1252 has a byte for each of these letters, including the euro sign at 0x80, so
        // the text survives the round trip unchanged.
        QTest::newRow("Nordic and euro")
            << QString::fromUtf8("äöå é €") << QByteArray("\xe4\xf6\xe5 \xe9 \x80")
            << QString::fromUtf8("äöå é €");
        // Ł and ź have no Windows-1252 byte and become L and z. ó has one (0xF3), so the text
        // reads back as "Lódz".
        QTest::newRow("transliterated") << QString::fromUtf8("Łódź")
                                        << QByteArray("L\xf3"
                                                      "dz")
                                        << QString::fromUtf8("Lódz");
        QTest::newRow("no Latin form") << QString::fromUtf8("日本") << QByteArray("??") << "??";
        // The emoji outside the BMP becomes one '?', not one for each of its two UTF-16 units.
        QTest::newRow("outside the BMP") << QString::fromUtf8("a😀b") << QByteArray("a?b") << "a?b";
    }
    void windows1252() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, readBack);
        QCOMPARE(ToAnsi(text), bytes);
        QCOMPARE(FromAnsi(bytes), readBack);
        // The same round trip through a real 30-byte title field, read back with the one-argument
        // form.
        ID3Tag tag{};
        SetTextField(text, tag.title);
        QCOMPARE(ReadTextField(tag.title), readBack);
    }

    void trimControlOnly() {
        // Input (8 characters): \0, blank, \x1f, "a b", blank, \x7f. Only code points up to 0x20
        // are trimmed, so the leading three go. DEL (0x7f) is kept, which also shields the blank
        // before it.
        QCOMPARE(TrimControl(QString::fromLatin1("\0 \x1f"
                                                 "a b\x20\x7f",
                                                 8)),
                 QString::fromLatin1("a b \x7f"));
        // The ideographic space U+3000 is not a control character and stays on both sides.
        QCOMPARE(TrimControl(QString::fromUtf8("\u3000x\u3000")), QString::fromUtf8("\u3000x\u3000"));
    }

    // ReadTag then WriteTag on files of each kind: the size after, the trailer after, and
    // whether a trailer was there.
    void readWrite_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("hasTag");
        QTest::addColumn<int>("sizeAfter");
        // The sizes below show a 128-byte trailer: 1000 bytes of audio plus a tag gives 1128.
        const QByteArray body = audio(1000);
        ID3Tag v11 = makeTag("Old", "Band", "Album", "1999", "comment", 5, 17);
        ID3Tag v10 = makeTag("Old");
        // An ID3v1.0-style tag: byte 125 holds text instead of zero, so bytes 125 and 126 belong
        // to the comment rather than being a track number.
        std::memset(v10.comment, 'c', kCommentWidth);
        v10.zero = 'x';
        v10.track = 'y';
        QByteArray lower = tagBytes(v11);
        // With a lower-case magic the trailer is just audio, so a new tag is appended after it:
        // 1000 + 128 + 128 = 1256.
        lower.replace(0, 3, "tag");
        QTest::newRow("untagged grows") << body << false << 1128;
        QTest::newRow("tagged keeps size") << body + tagBytes(v11) << true << 1128;
        QTest::newRow("ID3v1.0") << body + tagBytes(v10) << true << 1128;
        QTest::newRow("lower-case magic is no tag") << body + lower << false << 1256;
        // A file shorter than a tag cannot hold one, so 100 bytes grow to 228.
        QTest::newRow("100 bytes") << audio(100) << false << 228;
        QTest::newRow("empty file") << QByteArray() << false << 128;
        QTest::newRow("exactly a tag") << tagBytes(v11) << true << 128;
    }
    void readWrite() {
        QFETCH(QByteArray, content);
        QFETCH(bool, hasTag);
        QFETCH(int, sizeAfter);
        const QString file = path("rw.mp3");
        write(file, content);
        const std::optional<FileTag> read_ = ReadTag(file);
        QVERIFY(read_);
        FileTag tag = *read_;
        QCOMPARE(tag.present, hasTag);
        if (hasTag) {
            QByteArray expected = content.right(kTagSize);
            // When byte 125 is nonzero, the read tag is expected to have byte 126 cleared. For the
            // v1.0 row that means 'x' is kept and 'y' becomes 0.
            if (expected[125] != 0)
                expected[126] = 0;
            QCOMPARE(tagBytes(tag.tag), expected);
        } else {
            // No tag reads as all zeros except the genre byte 127, which is 255 (no genre).
            QByteArray empty(kTagSize, '\0');
            empty[127] = char(255);
            QCOMPARE(tagBytes(tag.tag), empty);
        }
        // An untagged read leaves the magic zeroed, so it is set here before writing.
        SetTagMagic(tag.tag);
        SetTextField(QStringLiteral("New"), tag.tag.title);
        const ID3Tag written = tag.tag;
        QVERIFY(WriteTag(file, tag));
        const QByteArray after = read(file);
        QCOMPARE(after.size(), sizeAfter);
        QByteArray expectedTag = tagBytes(written);
        // WriteTag is expected to store byte 125 as zero, so the v1.0 row's 'x' is written as 0.
        expectedTag[125] = 0;
        QCOMPARE(after.right(kTagSize), expectedTag);
        // Only the trailer may change. For the lower-case row, the fake tag is counted as audio
        // and stays in place.
        QCOMPARE(after.left(sizeAfter - kTagSize),
                 content.left(sizeAfter - kTagSize)); // the audio is untouched
    }

    void missingFileChangesNothing() {
        const FileTag tag{makeTag("Keep"), true};
        // Both calls must fail, and WriteTag must not create the missing file.
        QVERIFY(!ReadTag(path("missing.mp3")));
        QVERIFY(!WriteTag(path("missing.mp3"), tag));
        QVERIFY(!QFile::exists(path("missing.mp3")));
        // A directory of that name is no file either.
        QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("dir.mp3")));
        QVERIFY(!ReadTag(path("dir.mp3")));
        QVERIFY(!WriteTag(path("dir.mp3"), tag));
        // Nor is a pipe, which must not hang either call waiting for the other end.
        QVERIFY(::mkfifo(QFile::encodeName(path("pipe.mp3")).constData(), 0644) == 0);
        QVERIFY(!ReadTag(path("pipe.mp3")));
        QVERIFY(!WriteTag(path("pipe.mp3"), tag));
    }

    // The file is made read-only first, yet WriteTag must still append its tag (500 + 128 = 628).
    // Afterwards the mode must be 0644, with owner write set.
    void readOnlyFileIsWrittenAndStaysWritable() {
        const QString file = path("ro.mp3");
        write(file, audio(500));
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0444) == 0);
        FileTag tag = ReadTag(file).value();
        SetTagMagic(tag.tag);
        QVERIFY(WriteTag(file, tag));
        QCOMPARE(read(file).size(), 628);
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(file).constData(), &st) == 0);
        // The 07777 mask compares all permission bits, including setuid, setgid and sticky.
        QCOMPARE(st.st_mode & 07777, mode_t(0644));
    }

    // A write that runs into the file-size limit fails with the runtime's message and leaves
    // the file as it was: no half tag is appended.
    void writeFailureSurfacesAndLeavesFileIntact() {
        const QString file = path("full.mp3");
        const QByteArray content = audio(4000);
        write(file, content);
        FileTag tag = ReadTag(file).value();
        SetTagMagic(tag.tag);
        struct rlimit old {};
        // The soft limit of 4050 bytes lets the 4000-byte file exist but stops the 128-byte append
        // partway. With SIGXFSZ ignored, the write fails with an error instead of the signal
        // ending the test process.
        getrlimit(RLIMIT_FSIZE, &old);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = old;
        limited.rlim_cur = 4050;
        setrlimit(RLIMIT_FSIZE, &limited);
        QString message;
        try {
            // The return value is ignored. Only a thrown CommandError fills message, so a plain
            // false return fails the comparison below.
            WriteTag(file, tag);
        } catch (const CommandError& e) {
            message = e.message();
        }
        // The limit and handler are restored before any QCOMPARE, because a failing comparison
        // returns at once and would otherwise leave them in force for later tests.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        QCOMPARE(message, QStringLiteral("Disk full"));
        // The file must be back at its original 4000 bytes, so any partly appended tag has to be
        // removed.
        QCOMPARE(read(file), content);
    }

    void ioErrorMessages() {
        // Known codes get a fixed message. ENOSPC's "Disk full" is also the message the size-limit
        // test above expects.
        QCOMPARE(IoErrorMessage(ENOENT), QStringLiteral("File not found"));
        QCOMPARE(IoErrorMessage(EACCES), QStringLiteral("File access denied"));
        QCOMPARE(IoErrorMessage(ENOSPC), QStringLiteral("Disk full"));
        // Codes without a fixed message fall back to "I/O error" followed by the number; EIO is 5
        // here.
        QCOMPARE(IoErrorMessage(EIO), QStringLiteral("I/O error 5"));
    }
};

QTEST_GUILESS_MAIN(TestTag)
#include "TestTag.moc"
