// The texts shown for one analysed file: the Information box's lines and the status line.
#include "core/mpeg/StreamInfo.h"

#include "core/tags/TagSummary.h"

QStringList StreamInfoLines(const Mp3Info& info) {
    QStringList lines;
    lines << QStringLiteral("Size: %1 bytes").arg(info.size);
    // A bitrate of 0 means no frame header was found, so the stream facts would be meaningless;
    // the size line is still given either way.
    if (info.bitrate != 0) {
        lines << QStringLiteral("Length: %1 minutes").arg(FormatDuration(info.length));
        lines << QString();
        // MPEG-2.5 is stored as version 2 with isMpeg25 set, so the label is chosen here: version
        // 2, layer 3 with the flag reads "MPEG-2.5 layer 3".
        const QString version = info.isMpeg25 ? QStringLiteral("2.5") : QString::number(info.version);
        lines << QStringLiteral("Version: MPEG-%1 layer %2").arg(version).arg(info.layer);
        if (info.isVbr)
            lines << QStringLiteral("Average bitrate: %1 kbit (VBR)").arg(info.bitrate);
        else
            lines << QStringLiteral("Bitrate: %1 kbit").arg(info.bitrate);
        lines << QStringLiteral("Samplerate: %1 Hz").arg(info.sampleRate);
        lines << QStringLiteral("Channelmode: %1").arg(info.channelMode);
    } else {
        lines << QString() << QStringLiteral("No valid / known header found!") << QString()
              << QStringLiteral("There might be a long ID3v2 or similar tag in the beginning of the file.");
    }
    return lines;
}

QString TagSummary(const Mp3Info& info) {
    // Track 0 means none and becomes an empty text rather than "0"; the genre goes by its name,
    // not its number.
    return TagSummary(Id3v2Texts{info.title, info.artist, info.album, info.year, info.comment,
                                 info.track != 0 ? QString::number(info.track) : QString(), info.genreName});
}
