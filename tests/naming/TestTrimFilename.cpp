// Tests of Trim filenames on one name: each format, the re-casing, the separators and the extension.
#include "naming/TrimFilename.h"

#include <QTest>

// Checks TrimFilename against fixed expected names. Each trim row gives a name, a format number, a
// case number and a separator number. trim() casts the format to FilenameFormat, builds NameCase
// and TrackSeparator from whether the other two are nonzero, and compares the output with the
// row's string. The everyScript pair holds the format and separator fixed and adds
// CaseLetters::EveryScript, so letters of any script are re-cased on the same kinds of names.
class TestTrimFilename : public QObject {
    Q_OBJECT

private slots:
    void trim_data() {
        QTest::addColumn<QString>("name");
        // Kept as an int so that a row can hold -1, the 'none' row, which trim() casts to
        // FilenameFormat like the others.
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("caseValue");
        QTest::addColumn<int>("numbersTo");
        QTest::addColumn<QString>("result");
        // Format 0, Capitalize, "xx. " unless the row says otherwise.
        QTest::newRow("underscores") << "01_my_song.mp3" << 0 << 0 << 0 << "01. My Song.mp3";
        // A one-digit number is padded to two, the ' - ' after it is dropped, and the upper-case
        // extension comes out as '.mp3'.
        QTest::newRow("one digit") << "1 - intro.MP3" << 0 << 0 << 0 << "01. Intro.mp3";
        // Only two digits are taken as the number: '101' gives '10. ', and the third digit stays
        // at the front of the title.
        QTest::newRow("three digits") << "101 song.mp3" << 0 << 0 << 0 << "10. 1 Song.mp3";
        QTest::newRow("only a number") << "01.mp3" << 0 << 0 << 0 << "01. .mp3";
        QTest::newRow("numbers to dash") << "07.song.mp3" << 0 << 0 << 1 << "07 - Song.mp3";
        QTest::newRow("word breaks") << "song (live) [demo].mp3" << 0 << 0 << 0 << "Song (Live) [Demo].mp3";
        QTest::newRow("more word breaks") << "a!b+c-d.e f.mp3" << 0 << 0 << 0 << "A!B+C-D.E F.mp3";
        QTest::newRow("apostrophe") << "don't stop.mp3" << 0 << 0 << 0 << "Don't Stop.mp3";
        QTest::newRow("a umlaut") << QString::fromUtf8("äiti.mp3") << 0 << 0 << 0
                                  << QString::fromUtf8("Äiti.mp3");
        QTest::newRow("o umlaut, a ring")
            << QString::fromUtf8("öljy åker.mp3") << 0 << 0 << 0 << QString::fromUtf8("Öljy Åker.mp3");
        // Without CaseLetters::EveryScript, é is not among the letters that change, so it is
        // neither raised here nor lowered in the next row, where only the T between the two É is
        // lowered.
        QTest::newRow("e acute") << QString::fromUtf8("été.mp3") << 0 << 0 << 0
                                 << QString::fromUtf8("été.mp3");
        QTest::newRow("accented capital kept")
            << QString::fromUtf8("ÉTÉ.mp3") << 0 << 0 << 0 << QString::fromUtf8("ÉtÉ.mp3");
        QTest::newRow("blank before extension") << "song .mp3" << 0 << 0 << 0 << "Song .mp3";
        // Blanks and control characters at both ends go before the last four characters are taken
        // as the extension, so the trailing ' \n' does not cut into '.mp3'.
        QTest::newRow("outer blanks and controls") << "\t  song.mp3 \n" << 0 << 0 << 0 << "Song.mp3";
        QTest::newRow("no-break space kept")
            << QString::fromUtf8("\u00A0song.mp3") << 3 << 0 << 0 << QString::fromUtf8("\u00A0song.mp3");
        QTest::newRow("format 0 leaves hyphen") << "a-b.mp3" << 0 << 0 << 0 << "A-B.mp3";
        // Format 1.
        QTest::newRow("1 hyphens") << "03-artist-title.mp3" << 1 << 0 << 0 << "03. Artist - Title.mp3";
        QTest::newRow("1 underscores") << "03_artist_-_title.mp3" << 1 << 0 << 1 << "03 - Artist - Title.mp3";
        // Format 2.
        QTest::newRow("2 first hyphen")
            << "semi-final - song.mp3" << 2 << 0 << 0 << "Semi - Final - Song.mp3";
        // Format 2 keeps underscores and does not treat them as word breaks, so 'name' stays
        // lower; the hyphen is widened to ' - '.
        QTest::newRow("2 underscores kept") << "band_name-song.mp3" << 2 << 0 << 0 << "Band_name - Song.mp3";
        QTest::newRow("2 sentence") << "THE LONG ROAD - HOME AGAIN.mp3" << 2 << 1 << 0
                                    << "The long road - Home again.mp3";
        QTest::newRow("2 hyphen at end") << "abc-.mp3" << 2 << 0 << 0 << "Abc - .mp3";
        QTest::newRow("2 hyphen first") << "-abc.mp3" << 2 << 0 << 0 << "-Abc.mp3";
        // A hyphen with a blank on one side is left as it is, and so is the later hyphen in 'b-c';
        // a hyphen at the very start is not widened either, but one at the end is.
        QTest::newRow("2 blank on one side") << "a -b-c.mp3" << 2 << 0 << 0 << "A -B-C.mp3";
        // Format 2 does no number handling, and with no word break before 's' the name comes back
        // unchanged.
        QTest::newRow("2 no numbers") << "01_song.mp3" << 2 << 0 << 0 << "01_song.mp3";
        // Format 3 and no format: no numbers, no hyphens.
        QTest::newRow("3 no numbers") << "01 song.mp3" << 3 << 0 << 0 << "01 Song.mp3";
        QTest::newRow("none") << "01_a-b.MP3" << -1 << 0 << 0 << "01_a-B.mp3";
        // Sentence.
        QTest::newRow("sentence no dash") << "HELLO (WORLD).mp3" << 0 << 1 << 0 << "Hello (world).mp3";
        QTest::newRow("sentence dash at end") << "ab - .mp3" << 3 << 1 << 0 << "Ab - .mp3";
        QTest::newRow("sentence with number") << "02 - SONG - ONE.mp3" << 0 << 1 << 0 << "02. Song - One.mp3";
        // s becomes empty.
        QTest::newRow("empty after number, dash") << "07 - .mp3" << 0 << 0 << 1 << "07 - .mp3";
        QTest::newRow("one digit only") << "7.mp3" << 1 << 1 << 0 << "07. .mp3";
        QTest::newRow("extension only") << ".mp3" << 0 << 0 << 0 << ".mp3";
        // A name of fewer than four characters is dropped whole as its extension, leaving only
        // '.mp3', as the empty name below also shows.
        QTest::newRow("shorter than extension") << "mp3" << 2 << 1 << 0 << ".mp3";
        QTest::newRow("empty") << "" << 0 << 0 << 0 << ".mp3";
        // The extension is the last four characters, an emoji or an escaped byte being one each.
        const QString g = QStringLiteral(u"\U0001F3B8");
        const QString esc = QStringLiteral(u"\xDC80");
        QTest::newRow("emoji extension") << "song" + g + g + g + g << 0 << 0 << 0 << "Song.mp3";
        QTest::newRow("emoji cut off the extension") << "ab" + g + "cd" << 3 << 0 << 0 << "A.mp3";
        QTest::newRow("escaped extension") << "song" + esc + esc + esc + esc << 3 << 0 << 0 << "Song.mp3";
        QTest::newRow("emoji kept whole")
            << "1 " + g + "-" + g + "_x.mp3" << 1 << 0 << 0 << "01. " + g + " - " + g + " X.mp3";
        // Neither the emoji nor the escaped byte is a word break, and the name starts with the
        // emoji, so no letter is raised.
        QTest::newRow("emoji is no word break")
            << g + "song " + esc + "x.mp3" << 2 << 0 << 0 << g + "song " + esc + "x.mp3";
    }
    void trim() {
        QFETCH(QString, name);
        QFETCH(int, format);
        QFETCH(int, caseValue);
        QFETCH(int, numbersTo);
        QFETCH(QString, result);
        QCOMPARE(TrimFilename(name, FilenameFormat(format), NameCase(caseValue != 0),
                              TrackSeparator(numbersTo != 0)),
                 result);
    }

    // Case > "Every script": every letter with a case is lowered and raised by Unicode's mapping,
    // at the same word breaks; a letter whose capital is two letters (ß) stays as it is. A Latin
    // name comes out as the described rule gives it.
    void everyScript_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("caseValue");
        QTest::addColumn<QString>("result");
        // This format does no number handling, and the name starts with a digit, so sentence case
        // raises no letter; Ó and Ł are lowered by Unicode's mapping.
        QTest::newRow("Polish, sentence")
            << QStringLiteral(u"02 utwÓr ChŁodny.mp3") << 1 << QStringLiteral(u"02 utwór chłodny.mp3");
        QTest::newRow("Cyrillic, capitalize")
            << QStringLiteral(u"ночная ПЕСНЯ.mp3") << 0 << QStringLiteral(u"Ночная Песня.mp3");
        QTest::newRow("Greek, sentence, after the dash")
            << QStringLiteral(u"ΑΣΤΕΡΙ - νύχτα.mp3") << 1 << QStringLiteral(u"Αστερι - Νύχτα.mp3");
        QTest::newRow("ß kept") << QStringLiteral(u"straße.mp3") << 0 << QStringLiteral(u"Straße.mp3");
        // Each of these letters is a UTF-16 pair and is re-cased as one letter: U+10428 at a word
        // start becomes U+10400, and Y inside a word becomes y.
        QTest::newRow("a letter beyond the BMP") << QStringLiteral(u"\U00010428x \U00010400Y.mp3") << 0
                                                 << QStringLiteral(u"\U00010400x \U00010400y.mp3");
        QTest::newRow("Latin as described")
            << QStringLiteral("MY_SONG [live].mp3") << 0 << QStringLiteral("My_song [Live].mp3");
    }
    void everyScript() {
        QFETCH(QString, name);
        QFETCH(int, caseValue);
        QFETCH(QString, result);
        QCOMPARE(TrimFilename(name, FilenameFormat::Title, NameCase(caseValue != 0), TrackSeparator::Dot,
                              CaseLetters::EveryScript),
                 result);
        // Off, only A..Z and a..z, ä, ö, å change.
        if (QTest::currentDataTag() == QByteArray("Latin as described"))
            QCOMPARE(TrimFilename(name, FilenameFormat::Title, NameCase(caseValue != 0), TrackSeparator::Dot),
                     result);
    }
};

QTEST_GUILESS_MAIN(TestTrimFilename)
#include "TestTrimFilename.moc"
