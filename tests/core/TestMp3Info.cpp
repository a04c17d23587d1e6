// Tests of ReadMp3Info: frame headers, Xing headers, the ID3v1 trailer, fixtures and stream facts.
#include "core/files/PosixFile.h"
#include "core/mpeg/Mp3Info.h"
#include "core/mpeg/StreamInfo.h"
#include "core/tags/Id3Tag.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testfiles;

namespace {

// Each int is cut to its low eight bits by the char conversion, so header bytes above 0x7F can be
// written as plain hex numbers.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Puts the most significant byte first, the order in which the Xing rows store their flag word and
// counts. For example, 4000 becomes 00 00 0F A0.
QByteArray bigEndian(uint32_t v) {
    return bytes({int(v >> 24), int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)});
}

// A first frame with a Xing header: the letters at `at` bytes after the frame start, then
// the flag word and the two counts.
QByteArray xingFrame(const QByteArray& header, int at, uint32_t frames, uint32_t byteCount,
                     const char* magic = "Xing") {
    // Zero bytes fill the gap from the end of the header up to offset `at`, so the magic starts
    // exactly `at` bytes after the frame start. `at` must not be less than the header's size.
    QByteArray frame = header + QByteArray(at - header.size(), '\0');
    // From `at`, the magic and the three words take 16 bytes. The window-edge rows in xing_data
    // count on this.
    frame += QByteArray(magic) + bigEndian(0x0F) + bigEndian(frames) + bigEndian(byteCount);
    return frame;
}

// The filler brings the result to exactly `size` bytes, so a test can predict info.size and the
// frame counts derived from it. `start` must not be longer than `size`.
QByteArray padded(const QByteArray& start, int size) {
    return start + audio(size - int(start.size()));
}

} // namespace

// QTest runs each private slot as a test, and a slot with a _data twin runs once per row that the
// twin adds. Most cases write bytes to a file in dir_ and compare the Mp3Info that ReadMp3Info
// returns for it.
class TestMp3Info : public QObject {
    Q_OBJECT

private:
    // Every analyse() call rewrites the same t.mp3 in this folder, and the large and pipe cases
    // add their own files here.
    QTemporaryDir dir_;

    // Each call overwrites t.mp3, so the result reflects only this content and never an earlier
    // test's file.
    Mp3Info analyse(const QByteArray& content) {
        const QString path = dir_.filePath(QStringLiteral("t.mp3"));
        write(path, content);
        const Mp3Info info = ReadMp3Info(path);
        return info;
    }

private slots:
    void headerFields_data() {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("layer");
        QTest::addColumn<int>("bitrate");
        QTest::addColumn<int>("samplerate");
        QTest::addColumn<QString>("channelmode");
        QTest::addColumn<int>("framelength");
        QTest::addColumn<int>("flags"); // crc 1, private 2, copy 4, original 8
        QTest::newRow("1 III 128 joint")
            << bytes({0xFF, 0xFB, 0x90, 0x64}) << 1 << 3 << 128 << 44100 << "Joint-Stereo" << 417 << 8;
        QTest::newRow("1 III padding stereo")
            << bytes({0xFF, 0xFB, 0x92, 0x00}) << 1 << 3 << 128 << 44100 << "Stereo" << 418 << 0;
        QTest::newRow("1 III index 1, 48 kHz")
            << bytes({0xFF, 0xFB, 0x14, 0x80}) << 1 << 3 << 32 << 48000 << "Dual-Channel" << 96 << 0;
        QTest::newRow("1 III index 14, 32 kHz")
            << bytes({0xFF, 0xFB, 0xE8, 0xC0}) << 1 << 3 << 320 << 32000 << "Mono" << 1440 << 0;
        QTest::newRow("1 II 192") << bytes({0xFF, 0xFD, 0xA4, 0x04}) << 1 << 2 << 192 << 48000 << "Stereo"
                                  << 576 << 8;
        QTest::newRow("1 II index 14")
            << bytes({0xFF, 0xFD, 0xE0, 0x00}) << 1 << 2 << 384 << 44100 << "Stereo" << 1253 << 0;
        QTest::newRow("1 I 384 padding")
            << bytes({0xFF, 0xFF, 0xC2, 0x00}) << 1 << 1 << 384 << 44100 << "Stereo" << 420 << 0;
        QTest::newRow("1 I index 14")
            << bytes({0xFF, 0xFF, 0xE4, 0x00}) << 1 << 1 << 448 << 48000 << "Stereo" << 448 << 0;
        QTest::newRow("2 III 32 mono")
            << bytes({0xFF, 0xF3, 0x40, 0xC4}) << 2 << 3 << 32 << 22050 << "Mono" << 208 << 8;
        QTest::newRow("2 III index 1")
            << bytes({0xFF, 0xF3, 0x18, 0x00}) << 2 << 3 << 8 << 16000 << "Stereo" << 72 << 0;
        QTest::newRow("2 II 160") << bytes({0xFF, 0xF5, 0xE4, 0x00}) << 2 << 2 << 160 << 24000 << "Stereo"
                                  << 960 << 0;
        QTest::newRow("2 I 256") << bytes({0xFF, 0xF7, 0xE8, 0x00}) << 2 << 1 << 256 << 16000 << "Stereo"
                                 << 768 << 0;
        QTest::newRow("2 I index 1") << bytes({0xFF, 0xF7, 0x10, 0x00}) << 2 << 1 << 32 << 22050 << "Stereo"
                                     << 68 << 0;
        QTest::newRow("crc") << bytes({0xFF, 0xFA, 0x90, 0x40}) << 1 << 3 << 128 << 44100 << "Joint-Stereo"
                             << 417 << 1;
        QTest::newRow("private") << bytes({0xFF, 0xFB, 0x91, 0x00}) << 1 << 3 << 128 << 44100 << "Stereo"
                                 << 417 << 2;
        QTest::newRow("copy and original")
            << bytes({0xFF, 0xFB, 0x90, 0x8C}) << 1 << 3 << 128 << 44100 << "Dual-Channel" << 417 << 12;
    }
    // The header is followed by filler up to 200000 bytes, so the derived values can be predicted.
    // For the first row, 200000 / 417 = 479 frames and 200000 * 8 / 128000 = 12.5 s, truncated to
    // 12. A lone header is never VBR and carries no trailer.
    void headerFields() {
        QFETCH(QByteArray, header);
        QFETCH(int, version);
        QFETCH(int, layer);
        QFETCH(int, bitrate);
        QFETCH(int, samplerate);
        QFETCH(QString, channelmode);
        QFETCH(int, framelength);
        QFETCH(int, flags);
        const int size = 200000;
        const Mp3Info info = analyse(padded(header, size));
        QCOMPARE(info.size, size);
        QCOMPARE(info.version, version);
        QCOMPARE(info.layer, layer);
        QCOMPARE(info.bitrate, bitrate);
        QCOMPARE(info.sampleRate, samplerate);
        QCOMPARE(info.channelMode, channelmode);
        QCOMPARE(info.frameLength, framelength);
        QCOMPARE(info.frames, size / framelength);
        QCOMPARE(info.length, int64_t(size) * 8 / (bitrate * 1000));
        QVERIFY(!info.isVbr);
        QCOMPARE(info.hasCrc, bool(flags & 1));
        QCOMPARE(info.isPrivate, bool(flags & 2));
        QCOMPARE(info.copyFlag, bool(flags & 4));
        QCOMPARE(info.origFlag, bool(flags & 8));
        QVERIFY(!info.hasTag);
    }

    // Candidates that do not decode are passed over, byte by byte; the header after them wins.
    void skippedCandidates_data() {
        // Each row is placed between the filler and a valid header. The filler only reaches the
        // real header if the scan drops each failed candidate and moves on.
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("bit-rate index 0") << bytes({0xFF, 0xFB, 0x00, 0x64});
        QTest::newRow("bit-rate index 15") << bytes({0xFF, 0xFB, 0xF0, 0x64});
        QTest::newRow("layer 00") << bytes({0xFF, 0xF9, 0x90, 0x64});
        QTest::newRow("sample-rate index 3") << bytes({0xFF, 0xFB, 0x9C, 0x64});
        // This candidate is followed by the real header's bytes and not by a second copy of
        // itself, so the next-frame check must reject it.
        QTest::newRow("MPEG-2.5 sync") << bytes({0xFF, 0xE3, 0x40, 0xC4});
        // Two FF bytes right before the real FF FB: the scan must retry at every FF rather than
        // jump past the whole run.
        QTest::newRow("FF run") << bytes({0xFF, 0xFF});
        QTest::newRow("lone FF") << bytes({'x', 0xFF, 'y'});
    }
    void skippedCandidates() {
        QFETCH(QByteArray, before);
        // The real header starts at 100 + before.size(). Joint-Stereo and version 1 show that the
        // facts come from it and not from the rejected candidate.
        const Mp3Info info = analyse(padded(audio(100) + before + bytes({0xFF, 0xFB, 0x90, 0x64}), 20000));
        QCOMPARE(info.bitrate, 128);
        QCOMPARE(info.version, 1);
        QCOMPARE(info.channelMode, QStringLiteral("Joint-Stereo"));
    }

    void noHeader_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("only invalid candidates")
            << padded(bytes({0xFF, 0xFB, 0x00, 0x00, 0xFF, 0xE3, 0x40, 0xC4}), 20000);
        // The header starts at kScanWindow - 3, so its last byte lies outside the window.
        // headerAtWindowEnd shows that the same header one byte earlier is found.
        QTest::newRow("header straddles the window's end")
            << padded(audio(kScanWindow - 3) + bytes({0xFF, 0xFB, 0x90, 0x64}), 20000);
        // The file ends after three of the four header bytes.
        QTest::newRow("header straddles the file's end") << audio(100) + bytes({0xFF, 0xFB, 0x90});
        // An MPEG-2.5 header counts only with the next frame's header (208 bytes on) in the window.
        QTest::newRow("MPEG-2.5 frame without its next in the window")
            << padded(audio(kScanWindow - 210) + bytes({0xFF, 0xE3, 0x40, 0xC4}) + audio(204) +
                          bytes({0xFF, 0xE3, 0x40, 0xC4}),
                      20000);
        // The empty file must give size 0 and all stream facts zero, with no error.
        QTest::newRow("empty file") << QByteArray();
    }
    // Every row must leave the stream facts zero or empty, while size still reports the file's
    // byte count. In the MPEG-2.5 row the first header sits at kScanWindow - 210, so the next one
    // at 210 - 208 = 2 bytes before the window's end straddles it, and the first header is not
    // taken.
    void noHeader() {
        QFETCH(QByteArray, content);
        const Mp3Info info = analyse(content);
        QCOMPARE(info.size, content.size());
        QCOMPARE(info.bitrate, 0);
        QCOMPARE(info.version, 0);
        QCOMPARE(info.sampleRate, 0);
        QCOMPARE(info.length, 0);
        QVERIFY(info.channelMode.isEmpty());
    }

    // The search starts where the ID3v2 tags at the head end, and a header counts when the next
    // one follows where its length says: text, pictures and junk before the audio hold byte
    // pairs that look like frame headers. The real stream's facts come out whatever stands before.
    void audioAfterWhatStandsBefore_data() {
        QTest::addColumn<QByteArray>("before");
        // Builds a version 2 tag: "ID3", the major version, zero revision and flag bytes, then the
        // body size in four bytes of 7 bits each. A 121-byte body gives 00 00 00 79.
        const auto tag = [](int version, const QByteArray& body) {
            const int n = int(body.size());
            return QByteArray("ID3") + char(version) + QByteArray(2, '\0') +
                   bytes({(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F}) + body;
        };
        // A UTF-16 text as ID3v2.3 holds it: its byte-order mark is FF FE.
        const QByteArray utf16 = QByteArray("TPE1\0\0\0\x0b\0\0\x01\xff\xfe\x1a\x04\x38\x04\x40\x04\0\0", 21);
        // This pair is placed inside tags or junk, where a search that did not skip tags or check
        // the next frame would stop.
        const QByteArray frameLike = bytes({0xFF, 0xFB, 0x50, 0x00});
        QTest::newRow("2.3 tag with a UTF-16 text") << tag(3, utf16 + QByteArray(100, '\0'));
        // The frame-like pair sits more than 20000 bytes into the tag body. The search must jump
        // by the declared tag size instead of scanning through the body.
        QTest::newRow("tag larger than the window")
            << tag(3, "APIC" + QByteArray(20000, 'p') + frameLike + QByteArray(3000, '\0'));
        // The second tag starts right where the first ends, so the skip must repeat. The two tags
        // also differ in version, 4 then 3.
        QTest::newRow("two tags back to back")
            << tag(4, utf16 + frameLike + QByteArray(50, '\0')) + tag(3, frameLike + QByteArray(50, '\0'));
        // Here no tag stands before the song: the pair at byte 0 is rejected only because no frame
        // header follows where its length says.
        QTest::newRow("junk with a frame-like pair") << frameLike + audio(300);
        QTest::newRow("2.3 tag with the footer bit") << [&] {
            QByteArray t = tag(3, utf16);
            // Byte 5 is the flag byte. Setting 0x10 on a version 3 tag must not change where the
            // song is found.
            t[5] = 0x10;
            return t;
        }();
    }
    void audioAfterWhatStandsBefore() {
        QFETCH(QByteArray, before);
        const QByteArray song = read(fixture(QStringLiteral("cbr128-stereo-44k-noinfo.mp3")));
        // Analysing the song alone gives the reference facts that every prefix must leave
        // unchanged.
        const Mp3Info plain = analyse(song);
        QCOMPARE(plain.bitrate, 128);
        const Mp3Info info = analyse(before + song);
        QCOMPARE(info.version, plain.version);
        QCOMPARE(info.layer, plain.layer);
        QCOMPARE(info.bitrate, plain.bitrate);
        QCOMPARE(info.sampleRate, plain.sampleRate);
        QCOMPARE(info.channelMode, plain.channelMode);
        // The size counts the prefix as well as the song.
        QCOMPARE(info.size, before.size() + song.size());
    }

    void headerAtWindowEnd() {
        // The header fills the last four bytes of the window, since kScanWindow - 4 + 4 =
        // kScanWindow. This is the boundary next to the straddling row in noHeader.
        const Mp3Info info = analyse(padded(audio(kScanWindow - 4) + bytes({0xFF, 0xFB, 0x90, 0x64}), 20000));
        QCOMPARE(info.bitrate, 128);
    }

    // A 5000-byte file is still decoded. Its length is 5000 * 8 / 128000 = 0.31 s, which truncates
    // to 0.
    void shortFileIsAnalysed() {
        const Mp3Info info = analyse(padded(bytes({0xFF, 0xFB, 0x90, 0x64}), 5000));
        QCOMPARE(info.size, 5000);
        QCOMPARE(info.bitrate, 128);
        QCOMPARE(info.length, 0);
        QVERIFY(!info.hasTag);
    }

    void xing_data() {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("isvbr");
        QTest::addColumn<int>("bitrate");
        QTest::addColumn<int>("framelength");
        QTest::addColumn<int>("frames");
        const QByteArray l3 = bytes({0xFF, 0xFB, 0x90, 0x64}); // 128 kbit/s, 44100 Hz
        // 2000000 bytes / 4000 frames = 500 bytes a frame, and 500 * 8 * 44100 / 1152 = 153125
        // bit/s. So 153 kbit/s replaces the header's 128.
        QTest::newRow("average") << xingFrame(l3, 36, 4000, 2000000) << true << 153 << 500 << 4000;
        QTest::newRow("layer 1") << xingFrame(bytes({0xFF, 0xFF, 0xC0, 0x00}), 36, 4000, 2000000) << true
                                 << 459 << 500 << 4000;
        // This layer II header is 48000 Hz with 1152 samples: 500 * 8 * 48000 / 1152 = 166666
        // bit/s, giving 166.
        QTest::newRow("layer 2") << xingFrame(bytes({0xFF, 0xFD, 0xA4, 0x04}), 36, 4000, 2000000) << true
                                 << 166 << 500 << 4000;
        // In rejected rows the header's own facts stand: 417-byte frames and 20000 / 417 = 47
        // frames.
        QTest::newRow("at 21") << xingFrame(l3, 21, 4000, 2000000) << false << 128 << 417 << 47;
        // The Xing header follows the side information, whose size depends on version and channels.
        const QByteArray mono1 = bytes({0xFF, 0xFB, 0x90, 0xC4});   // MPEG-1, 128 kbit/s, 44100 Hz
        const QByteArray stereo2 = bytes({0xFF, 0xF3, 0x80, 0x44}); // MPEG-2, 64 kbit/s, 22050 Hz
        const QByteArray mono2 = bytes({0xFF, 0xF3, 0x80, 0xC4});
        // The accepted offsets are the 4 header bytes plus the side information: 4 + 32 = 36 for
        // MPEG-1 stereo, 4 + 17 = 21 for MPEG-1 mono and MPEG-2 stereo, and 4 + 9 = 13 for MPEG-2
        // mono.
        QTest::newRow("MPEG-1 mono at 21")
            << xingFrame(mono1, 21, 4000, 2000000) << true << 153 << 500 << 4000;
        QTest::newRow("MPEG-1 mono at 36")
            << xingFrame(mono1, 36, 4000, 2000000) << false << 128 << 417 << 47;
        // 576 samples a frame: 22050 Hz * 500 bytes * 8 / 576 = 153 kbit/s (1152 would halve it).
        QTest::newRow("MPEG-2 stereo at 21")
            << xingFrame(stereo2, 21, 4000, 2000000) << true << 153 << 500 << 4000;
        QTest::newRow("MPEG-2 mono at 13")
            << xingFrame(mono2, 13, 4000, 2000000) << true << 153 << 500 << 4000;
        // Rejected, so the header's 64 kbit/s stands.
        QTest::newRow("MPEG-2 stereo at 36")
            << xingFrame(stereo2, 36, 4000, 2000000) << false << 64 << 417 << 47;
        // lame does not count the CRC; the frame layout puts the side information after it.
        const QByteArray crc1 = bytes({0xFF, 0xFA, 0x90, 0x64});
        // With a CRC, offset 36 (not counting the two CRC bytes) and offset 38 (counting them) are
        // both accepted, while 40 is not.
        QTest::newRow("CRC, at 36") << xingFrame(crc1, 36, 4000, 2000000) << true << 153 << 500 << 4000;
        QTest::newRow("CRC, at 38") << xingFrame(crc1, 38, 4000, 2000000) << true << 153 << 500 << 4000;
        QTest::newRow("CRC, at 40") << xingFrame(crc1, 40, 4000, 2000000) << false << 128 << 417 << 47;
        // "Info" is never taken as VBR, even at the right mono offset.
        QTest::newRow("Info, mono at 21")
            << xingFrame(mono1, 21, 4000, 2000000, "Info") << false << 128 << 417 << 47;
        QTest::newRow("Info") << xingFrame(l3, 36, 4000, 2000000, "Info") << false << 128 << 417 << 47;
        // The magic is compared case-sensitively.
        QTest::newRow("lower case") << xingFrame(l3, 36, 4000, 2000000, "xing") << false << 128 << 417 << 47;
        // A zero in either count rejects the header.
        QTest::newRow("0 frames") << xingFrame(l3, 36, 0, 2000000) << false << 128 << 417 << 47;
        QTest::newRow("0 bytes") << xingFrame(l3, 36, 4000, 0) << false << 128 << 417 << 47;
        QTest::newRow("both 0") << xingFrame(l3, 36, 0, 0) << false << 128 << 417 << 47;
        // The integer division 3999 / 4000 gives 0 bytes a frame, which rejects the header.
        QTest::newRow("frame length 0") << xingFrame(l3, 36, 4000, 3999) << false << 128 << 417 << 47;
        // 3000 / 1000 = 3 bytes a frame gives 3 * 8 * 44100 / 1152 = 918 bit/s, which is 0 kbit/s,
        // so the header is rejected.
        QTest::newRow("average 0") << xingFrame(l3, 36, 1000, 3000) << false << 128 << 417 << 47;
        // One frame claiming 0xFFFFFFFF bytes is rejected, and the header's facts stay.
        QTest::newRow("too large") << xingFrame(l3, 36, 1, 0xFFFFFFFF) << false << 128 << 417 << 47;
        // The magic starts at kScanWindow - 51 + 36 = kScanWindow - 15. Its 16 bytes end one byte
        // past the window, so the counts are not read.
        QTest::newRow("counts past window")
            << audio(kScanWindow - 51) + xingFrame(l3, 36, 4000, 2000000) << false << 128 << 417 << 47;
        // One byte earlier, the 16 bytes end exactly at the window's end, and the counts are used.
        QTest::newRow("counts at window end")
            << audio(kScanWindow - 52) + xingFrame(l3, 36, 4000, 2000000) << true << 153 << 500 << 4000;
    }
    void xing() {
        QFETCH(QByteArray, frame);
        QFETCH(bool, isvbr);
        QFETCH(int, bitrate);
        QFETCH(int, framelength);
        QFETCH(int, frames);
        const Mp3Info info = analyse(padded(frame, 20000));
        QCOMPARE(info.isVbr, isvbr);
        QCOMPARE(info.bitrate, bitrate);
        QCOMPARE(info.frameLength, framelength);
        QCOMPARE(info.frames, frames);
        // The length comes from the file size and the chosen bit rate: 20000 * 8 / 153000 = 1 s,
        // and the 128 kbit/s rows also give 1.
        QCOMPARE(info.length, 20000 * 8 / (bitrate * 1000));
    }

    void trailer_data() {
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<int>("track");
        QTest::addColumn<int>("genre");
        QTest::addColumn<QString>("genrename");
        QTest::newRow("track and genre")
            << tagBytes(makeTag("Title", "Artist", "Album", "2004", "Comment", 7, 17)) << 7 << 17 << "Rock";
        QTest::newRow("last genre") << tagBytes(makeTag("Title", "", "", "", "", 0, 144)) << 0 << 144
                                    << "Trash Metal";
        // Genre 200 has no name, so the name is empty while the number is kept.
        QTest::newRow("genre 200") << tagBytes(makeTag("Title", "", "", "", "", 3, 200)) << 3 << 200 << "";
        ID3Tag v10 = makeTag("Title", "", "", "", "", 7, 255);
        // A nonzero byte 125 marks the layout without a track number, so the track 7 that was set
        // reads as 0.
        v10.zero = 'x';
        QTest::newRow("byte 125 not zero") << tagBytes(v10) << 0 << 255 << "";
    }
    void trailer() {
        QFETCH(QByteArray, tag);
        QFETCH(int, track);
        QFETCH(int, genre);
        QFETCH(QString, genrename);
        // 20000 bytes of audio plus the 128-byte trailer gives size 20128. The header at offset 0
        // still decodes beside the tag.
        const Mp3Info info = analyse(padded(bytes({0xFF, 0xFB, 0x90, 0x64}), 20000) + tag);
        QVERIFY(info.hasTag);
        QCOMPARE(info.title, QStringLiteral("Title"));
        QCOMPARE(info.track, track);
        QCOMPARE(info.genre, genre);
        QCOMPARE(info.genreName, genrename);
        QCOMPARE(info.bitrate, 128);
        QCOMPARE(info.size, 20128);
    }

    void trailerTexts() {
        ID3Tag tag = makeTag("  Title \t", "Artist", "Album", "2004", "A comment", 1, 0);
        // These are bytes 20 and 21 of the 30-byte title field.
        std::memcpy(tag.title + 20, "\xe4\xf6", 2); // Windows-1252 bytes
        const Mp3Info info = analyse(audio(300) + tagBytes(tag));
        QVERIFY(info.hasTag);
        // Only the ends are trimmed: inner zero bytes stay.
        QCOMPARE(info.title, QStringLiteral("Title \t") + QString(11, QChar(0)) + QString::fromUtf8("äö"));
        QCOMPARE(info.artist, QStringLiteral("Artist"));
        QCOMPARE(info.album, QStringLiteral("Album"));
        QCOMPARE(info.year, QStringLiteral("2004"));
        QCOMPARE(info.comment, QStringLiteral("A comment"));
        // Genre number 0 is named Blues.
        QCOMPARE(info.genreName, QStringLiteral("Blues"));
        // No frame header is found in the filler, yet the trailer is still read.
        QCOMPARE(info.bitrate, 0);
    }

    void trailerNeedsExactMagic_data() {
        QTest::addColumn<QByteArray>("content");
        ID3Tag lower = makeTag("Title");
        std::memcpy(lower.magic, "tag", 3);
        QTest::newRow("lower-case magic") << audio(300) + tagBytes(lower);
        // The file is 6 bytes long, fewer than a trailer's 128, even though it starts with TAG.
        QTest::newRow("shorter than a trailer") << QByteArray("TAGabc");
        // TAG plus 126 bytes starts 129 bytes from the end, one byte before where a trailer would
        // start.
        QTest::newRow("TAG not at the trailer's start") << audio(300) + "TAG" + audio(126);
    }
    void trailerNeedsExactMagic() {
        QFETCH(QByteArray, content);
        const Mp3Info info = analyse(content);
        QVERIFY(!info.hasTag);
        QVERIFY(info.title.isEmpty());
        // 255 is the genre reported when there is no tag.
        QCOMPARE(info.genre, 255);
    }

    void notOpenable_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing") << dir_.filePath(QStringLiteral("missing.mp3"));
        QTest::newRow("directory") << dir_.path();
        // A pipe opens without blocking and is no file: the reader must not wait for a writer.
        const QString pipe = dir_.filePath(QStringLiteral("pipe.mp3"));
        // Removes any earlier file of this name, so mkfifo does not fail because the name exists.
        QFile::remove(pipe);
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0644) == 0);
        QTest::newRow("pipe") << pipe;
    }
    void notOpenable() {
        QFETCH(QString, path);
        // The first analysis fills every field checked below with a non-default value. Reassigning
        // from an unopenable path must then reset each of them.
        Mp3Info info = analyse(padded(bytes({0xFF, 0xFB, 0x90, 0x64}), 20000) +
                               tagBytes(makeTag("T", "", "", "", "", 2, 3)));
        QCOMPARE(info.bitrate, 128); // filled by the previous file
        info = ReadMp3Info(path);
        QCOMPARE(info.size, 0);
        QCOMPARE(info.bitrate, 0);
        QCOMPARE(info.version, 0);
        QVERIFY(!info.hasTag);
        QVERIFY(info.title.isEmpty());
        QCOMPARE(info.track, 0);
        QCOMPARE(info.genre, 255);
        QVERIFY(info.channelMode.isEmpty());
    }

    // Sparse files: the size and the playing time use 64-bit arithmetic.
    void largeFile_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("length");
        // The length is size * 8 / 128000: 5000000 gives 312.5, so 312, and the others give 187500
        // and 312500. The last two sizes exceed the signed 32-bit range, and 5000000000 exceeds
        // the unsigned one as well.
        QTest::newRow("5,000,000 bytes") << qint64(5000000) << qint64(312);
        QTest::newRow("over 2 GiB") << qint64(3000000000) << qint64(187500);
        QTest::newRow("over 4 GiB") << qint64(5000000000) << qint64(312500);
    }
    void largeFile() {
        QFETCH(qint64, size);
        QFETCH(qint64, length);
        const QString path = dir_.filePath(QStringLiteral("large.mp3"));
        // A valid header opens the file, and ftruncate then extends it with a hole instead of
        // written bytes.
        write(path, padded(bytes({0xFF, 0xFB, 0x90, 0x64}), 1000));
        const int fd = ::open(path.toUtf8().constData(), O_WRONLY);
        QVERIFY(fd >= 0);
        const QByteArray tag = tagBytes(makeTag("Far away", "", "", "", "", 9, 1));
        // The trailer goes into the last kTagSize bytes. Both calls must succeed, or the case is
        // skipped rather than failed.
        const bool written = ::ftruncate(fd, size) == 0 &&
                             ::pwrite(fd, tag.constData(), size_t(tag.size()), size - kTagSize) == kTagSize;
        ::close(fd);
        if (!written)
            QSKIP("the temporary folder cannot hold a sparse file of this size");
        const Mp3Info info = ReadMp3Info(path);
        QCOMPARE(info.size, size);
        QCOMPARE(info.bitrate, 128);
        QCOMPARE(info.length, length);
        // For the first row, 5000000 / 417 = 11990 frames.
        QCOMPARE(info.frames, size / 417);
        QCOMPARE(info.title, QStringLiteral("Far away"));
        QCOMPARE(info.track, 9);
        // Removes the large sparse file, so it does not stay in the temporary folder for the
        // remaining tests.
        QFile::remove(path);
    }

    void fixtures_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("layer");
        QTest::addColumn<int>("bitrate");
        QTest::addColumn<bool>("isvbr");
        QTest::addColumn<int>("samplerate");
        QTest::addColumn<QString>("channelmode");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<bool>("hastag");
        // "Info" is not a Xing header: the constant bit rate of the first frame, as the decoder says.
        QTest::newRow("cbr128-jstereo-44k") << "cbr128-jstereo-44k.mp3" << qint64(48900) << 1 << 3 << 128
                                            << false << 44100 << "Joint-Stereo" << qint64(3) << false;
        // The song used as the reference in audioAfterWhatStandsBefore.
        QTest::newRow("cbr128-stereo-44k-noinfo") << "cbr128-stereo-44k-noinfo.mp3" << qint64(48483) << 1 << 3
                                                  << 128 << false << 44100 << "Stereo" << qint64(3) << false;
        QTest::newRow("cbr32-mono-mpeg2-22k") << "cbr32-mono-mpeg2-22k.mp3" << qint64(12225) << 2 << 3 << 32
                                              << false << 22050 << "Mono" << qint64(3) << false;
        QTest::newRow("layer2-192-48k") << "layer2-192-48k.mp3" << qint64(72000) << 1 << 2 << 192 << false
                                        << 48000 << "Stereo" << qint64(3) << false;
        // 0.34 s: whole seconds truncate to 0.
        QTest::newRow("short-under-10k") << "short-under-10k.mp3" << qint64(5850) << 1 << 3 << 128 << false
                                         << 44100 << "Joint-Stereo" << qint64(0) << false;
        // 37613 bytes / 116 frames = 324 bytes; 44100 * 324 / 144000 = 99.
        QTest::newRow("vbr-v2-stereo-44k") << "vbr-v2-stereo-44k.mp3" << qint64(37613) << 1 << 3 << 99 << true
                                           << 44100 << "Joint-Stereo" << qint64(3) << false;
        // The mono Xing header sits 21 bytes after the frame start; 13159 / 116 = 113 bytes a frame.
        QTest::newRow("vbr-v5-mono-44k") << "vbr-v5-mono-44k.mp3" << qint64(13159) << 1 << 3 << 34 << true
                                         << 44100 << "Mono" << qint64(3) << false;
        // Made by lame for the distances of the Xing and Info headers; see tests/data/README.md.
        QTest::newRow("lame-cbr16-mono-8k") << "lame-cbr16-mono-8k.mp3" << qint64(5328) << 2 << 3 << 16
                                            << false << 8000 << "Mono" << qint64(2) << false;
        QTest::newRow("lame-cbr32-mono-22k") << "lame-cbr32-mono-22k.mp3" << qint64(10240) << 2 << 3 << 32
                                             << false << 22050 << "Mono" << qint64(2) << false;
        QTest::newRow("lame-cbr64-mono-44k") << "lame-cbr64-mono-44k.mp3" << qint64(20479) << 1 << 3 << 64
                                             << false << 44100 << "Mono" << qint64(2) << false;
        QTest::newRow("lame-vbr-v4-mono-44k") << "lame-vbr-v4-mono-44k.mp3" << qint64(23764) << 1 << 3 << 74
                                              << true << 44100 << "Mono" << qint64(2) << false;
        QTest::newRow("lame-vbr-v5-mono-22k") << "lame-vbr-v5-mono-22k.mp3" << qint64(12171) << 2 << 3 << 37
                                              << true << 22050 << "Mono" << qint64(2) << false;
        QTest::newRow("lame-vbr-v5-stereo-22k")
            << "lame-vbr-v5-stereo-22k.mp3" << qint64(22490) << 2 << 3 << 70 << true << 22050
            << "Joint-Stereo" << qint64(2) << false;
        // The lame files at 8000 and 11025 Hz report version 2 here. agreesWithDecoders tells them
        // apart as 2.5 through isMpeg25.
        QTest::newRow("lame-vbr-v7-mono-8k") << "lame-vbr-v7-mono-8k.mp3" << qint64(4824) << 2 << 3 << 14
                                             << true << 8000 << "Mono" << qint64(2) << false;
        QTest::newRow("lame-vbr-v7-stereo-11k")
            << "lame-vbr-v7-stereo-11k.mp3" << qint64(10561) << 2 << 3 << 32 << true << 11025
            << "Joint-Stereo" << qint64(2) << false;
        QTest::newRow("lame-vbr-v9-stereo-44k-crc")
            << "lame-vbr-v9-stereo-44k-crc.mp3" << qint64(25617) << 1 << 3 << 80 << true << 44100
            << "Joint-Stereo" << qint64(2) << false;
        // Only the two peer files carry a trailer, and fixtures() checks its texts.
        QTest::newRow("peer-id3v1") << "peer-id3v1.mp3" << qint64(48611) << 1 << 3 << 128 << false << 44100
                                    << "Stereo" << qint64(3) << true;
        // The ID3v2 tag at the head is skipped, so the stream facts match peer-id3v1 and only the
        // size differs.
        QTest::newRow("peer-id3v2-and-id3v1") << "peer-id3v2-and-id3v1.mp3" << qint64(49280) << 1 << 3 << 128
                                              << false << 44100 << "Stereo" << qint64(3) << true;
    }
    void fixtures() {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(int, version);
        QFETCH(int, layer);
        QFETCH(int, bitrate);
        QFETCH(bool, isvbr);
        QFETCH(int, samplerate);
        QFETCH(QString, channelmode);
        QFETCH(qint64, length);
        QFETCH(bool, hastag);
        const Mp3Info info = ReadMp3Info(fixture(name));
        QCOMPARE(info.size, size);
        QCOMPARE(info.version, version);
        QCOMPARE(info.layer, layer);
        QCOMPARE(info.bitrate, bitrate);
        QCOMPARE(info.isVbr, isvbr);
        QCOMPARE(info.sampleRate, samplerate);
        QCOMPARE(info.channelMode, channelmode);
        QCOMPARE(info.length, length);
        QCOMPARE(info.hasTag, hastag);
        // Both tagged fixtures carry the same trailer texts.
        if (hastag) {
            QCOMPARE(info.title, QStringLiteral("First Song"));
            QCOMPARE(info.artist, QStringLiteral("Some Band"));
            QCOMPARE(info.album, QStringLiteral("First Album"));
            QCOMPARE(info.year, QStringLiteral("2004"));
            QCOMPARE(info.comment, QStringLiteral("a comment"));
            QCOMPARE(info.track, 1);
            QCOMPARE(info.genre, 17);
            QCOMPARE(info.genreName, QStringLiteral("Rock"));
        } else {
            QCOMPARE(info.genre, 255);
        }
    }
    // A fixture added later must get its row above.
    void fixturesAllCovered() {
        // QDir sorts by name by default, so the list must stay in alphabetical order. Any extra or
        // missing .mp3 in the fixture folder fails this test.
        const QStringList present =
            QDir(fixture(QString())).entryList({QStringLiteral("*.mp3")}, QDir::Files);
        QCOMPARE(
            present,
            (QStringList{"cbr128-jstereo-44k.mp3", "cbr128-stereo-44k-noinfo.mp3", "cbr32-mono-mpeg2-22k.mp3",
                         "lame-cbr16-mono-8k.mp3", "lame-cbr32-mono-22k.mp3", "lame-cbr64-mono-44k.mp3",
                         "lame-vbr-v4-mono-44k.mp3", "lame-vbr-v5-mono-22k.mp3", "lame-vbr-v5-stereo-22k.mp3",
                         "lame-vbr-v7-mono-8k.mp3", "lame-vbr-v7-stereo-11k.mp3",
                         "lame-vbr-v9-stereo-44k-crc.mp3", "layer2-192-48k.mp3", "peer-id3v1.mp3",
                         "peer-id3v2-and-id3v1.mp3", "short-under-10k.mp3", "vbr-v2-stereo-44k.mp3",
                         "vbr-v5-mono-44k.mp3"}));
    }

    // An independent decoder's view of the encoder-made files (ffprobe's duration and stream bit
    // rate, mp3info's version, average bit rate and rounded seconds, all written down when the
    // files were made): the bit rate within 2 kbit/s, the playing time within a second.
    void agreesWithDecoders_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("ffprobeSeconds");
        QTest::addColumn<int>("ffprobeBitrate"); // bit/s
        QTest::addColumn<QString>("mp3infoVersion");
        QTest::addColumn<double>("mp3infoKbit");
        QTest::addColumn<int>("mp3infoSeconds");
        // The row name plus ".mp3" gives the fixture file name.
        auto row = [](const char* name, double seconds, int bitrate, const char* version, double kbit,
                      int rounded) {
            QTest::newRow(name) << QString::fromLatin1(name) + QStringLiteral(".mp3") << seconds << bitrate
                                << QString::fromLatin1(version) << kbit << rounded;
        };
        row("cbr128-jstereo-44k", 3.030204, 128000, "1", 128.0, 3);   // "Info" at 36
        row("vbr-v2-stereo-44k", 3.030204, 99302, "1", 98.598289, 3); // "Xing" at 36
        row("vbr-v5-mono-44k", 3.030204, 34741, "1", 34.598289, 3);   // "Xing" at 21
        row("cbr32-mono-mpeg2-22k", 3.056250, 32000, "2", 32.0, 3);   // neither
        row("lame-cbr64-mono-44k", 2.533878, 64000, "1", 64.0, 3);    // "Info" at 21
        row("lame-vbr-v4-mono-44k", 2.533878, 75028, "1", 74.448982, 3);
        row("lame-vbr-v9-stereo-44k-crc", 2.533878, 80878, "1", 80.163269, 3); // at 36 despite the CRC
        row("lame-cbr32-mono-22k", 2.560000, 32000, "2", 32.0, 3);             // "Info" at 13
        row("lame-vbr-v5-mono-22k", 2.560000, 38034, "2", 37.818180, 3);
        row("lame-vbr-v5-stereo-22k", 2.560000, 70281, "2", 69.818184, 3); // "Xing" at 21
        row("lame-cbr16-mono-8k", 2.664000, 16000, "2.5", 16.0, 3);
        row("lame-vbr-v7-mono-8k", 2.664000, 14486, "2.5", 14.105263, 3);    // "Xing" at 13
        row("lame-vbr-v7-stereo-11k", 2.612245, 32343, "2.5", 31.843138, 3); // "Xing" at 21
    }
    void agreesWithDecoders() {
        QFETCH(QString, name);
        QFETCH(double, ffprobeSeconds);
        QFETCH(int, ffprobeBitrate);
        QFETCH(QString, mp3infoVersion);
        QFETCH(double, mp3infoKbit);
        QFETCH(int, mp3infoSeconds);
        const Mp3Info info = ReadMp3Info(fixture(name));
        // MPEG-2.5 files report version 2 with isMpeg25 set, so the text joins the two to match
        // mp3info's "2.5".
        const QString version = info.isMpeg25 ? QStringLiteral("2.5") : QString::number(info.version);
        QCOMPARE(version, mp3infoVersion);
        const auto facts = QStringLiteral("%1 kbit/s, %2 s").arg(info.bitrate).arg(info.length).toUtf8();
        // ffprobe gives bit/s, so it is divided by 1000. For vbr-v2, |99 - 99.302| = 0.302 is
        // under 2.
        QVERIFY2(std::abs(info.bitrate - ffprobeBitrate / 1000.0) < 2, facts.constData());
        QVERIFY2(std::abs(info.bitrate - mp3infoKbit) < 2, facts.constData());
        // The length is in whole seconds: 3 against 3.030204 differs by 0.03.
        QVERIFY2(std::abs(double(info.length) - ffprobeSeconds) < 1, facts.constData());
        // "<=" is needed here: each lame file reports 2 s against mp3info's rounded 3, a
        // difference of exactly 1.
        QVERIFY2(std::abs(info.length - mp3infoSeconds) <= 1, facts.constData());
    }

    // The lines give the size, the length as minutes:seconds, a blank line, then the version, the
    // bit rate, the sample rate and the channel mode. VBR files show "Average bitrate" with a
    // "(VBR)" suffix.
    void streamInfoLines_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("constant bit rate")
            << "cbr128-jstereo-44k.mp3"
            << QStringList{"Size: 48900 bytes",        "Length: 0:03 minutes", "",
                           "Version: MPEG-1 layer 3",  "Bitrate: 128 kbit",    "Samplerate: 44100 Hz",
                           "Channelmode: Joint-Stereo"};
        QTest::newRow("VBR") << "vbr-v2-stereo-44k.mp3" << QStringList{"Size: 37613 bytes",
                                                                       "Length: 0:03 minutes",
                                                                       "",
                                                                       "Version: MPEG-1 layer 3",
                                                                       "Average bitrate: 99 kbit (VBR)",
                                                                       "Samplerate: 44100 Hz",
                                                                       "Channelmode: Joint-Stereo"};
        QTest::newRow("MPEG-2") << "cbr32-mono-mpeg2-22k.mp3" << QStringList{"Size: 12225 bytes",
                                                                             "Length: 0:03 minutes",
                                                                             "",
                                                                             "Version: MPEG-2 layer 3",
                                                                             "Bitrate: 32 kbit",
                                                                             "Samplerate: 22050 Hz",
                                                                             "Channelmode: Mono"};
        QTest::newRow("MPEG-2.5") << "lame-vbr-v7-mono-8k.mp3"
                                  << QStringList{"Size: 4824 bytes",
                                                 "Length: 0:02 minutes",
                                                 "",
                                                 "Version: MPEG-2.5 layer 3",
                                                 "Average bitrate: 14 kbit (VBR)",
                                                 "Samplerate: 8000 Hz",
                                                 "Channelmode: Mono"};
        const QString note =
            QStringLiteral("There might be a long ID3v2 or similar tag in the beginning of the file.");
        // This name has no fixture file, so the result is the empty Mp3Info: size 0, no length
        // line and no stream lines, only the message and the note.
        QTest::newRow("not opened") << "missing.mp3"
                                    << QStringList{"Size: 0 bytes", "", "No valid / known header found!", "",
                                                   note};
    }
    void streamInfoLines() {
        QFETCH(QString, name);
        QFETCH(QStringList, lines);
        const Mp3Info info = ReadMp3Info(fixture(name));
        QCOMPARE(StreamInfoLines(info), lines);
    }
    void streamInfoWithoutHeader() {
        // The 10-byte tag header declares 1 * 16384 + 28 * 128 + 22 = 19990 body bytes, which
        // audio(19990) fills. No header is found in the 30000 bytes after it, so the note is
        // printed, and the size is 10 + 19990 + 30000 = 50000.
        const QByteArray content = QByteArray("ID3\x03\0\0\0\x01\x1c\x16", 10) + audio(19990) + audio(30000);
        const QStringList lines = StreamInfoLines(analyse(content));
        QCOMPARE(lines,
                 (QStringList{"Size: 50000 bytes", "", "No valid / known header found!", "",
                              "There might be a long ID3v2 or similar tag in the beginning of the file."}));
    }
    void streamInfoLongPlayingTime() {
        // The Mp3Info is built by hand, so the formatting is tested without any file.
        Mp3Info info;
        info.size = 5000000;
        info.bitrate = 128;
        info.version = 1;
        info.layer = 3;
        info.sampleRate = 44100;
        info.channelMode = QStringLiteral("Stereo");
        info.length = 3725;
        // 3725 s is 62 * 60 + 5: the minutes keep counting past 60, with no hours field.
        QCOMPARE(StreamInfoLines(info).at(1), QStringLiteral("Length: 62:05 minutes"));
    }
};

// The include of the generated moc file is needed because the Q_OBJECT class is declared in this
// source file.
QTEST_GUILESS_MAIN(TestMp3Info)
#include "TestMp3Info.moc"
