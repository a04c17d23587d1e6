// An ID3v2 tag parsed and rendered through TagLib: its frames walked, its texts read and set.
#include "core/tags/Id3v2Tag.h"

#include "core/tags/Id3v2Header.h"

#include "core/tags/Id3Tag.h"

#include <taglib/commentsframe.h>
#include <taglib/id3v1genres.h>
#include <taglib/id3v2extendedheader.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2synchdata.h>
#include <taglib/id3v2tag.h>
#include <taglib/textidentificationframe.h>

#include <QStringList>
#include <algorithm>
#include <array>
#include <memory>
#include <vector>
#include <zlib.h>

namespace {

using TagLib::ByteVector;
namespace Id3 = TagLib::ID3v2;

constexpr uint8_t kUnsyncFlag = 0x80;
constexpr int64_t kMaxBodySize = (int64_t(1) << 28) - 1; // 28 bits, synchsafe

QString fromTagLib(const TagLib::String& s) {
    return QString::fromStdString(s.to8Bit(true));
}

TagLib::String toTagLib(const QString& s) {
    return TagLib::String(s.toStdString(), TagLib::String::UTF8);
}

// The most bytes a compressed frame that Morwick reads may inflate to: far more than any title
// or comment holds, little enough that a frame claiming gigabytes costs nothing.
constexpr qsizetype kMostInflated = qsizetype(1) << 20;

uint32_t bigEndian(const char* p) {
    const auto* u = reinterpret_cast<const uint8_t*>(p);
    return (uint32_t(u[0]) << 24) | (uint32_t(u[1]) << 16) | (uint32_t(u[2]) << 8) | u[3];
}

// A synchsafe number (7 bits a byte); -1 when a byte has its top bit set.
int64_t synchsafeAt(const char* p) {
    const auto* u = reinterpret_cast<const uint8_t*>(p);
    if ((u[0] | u[1] | u[2] | u[3]) & 0x80)
        return -1;
    return (int64_t(u[0]) << 21) | (int64_t(u[1]) << 14) | (int64_t(u[2]) << 7) | u[3];
}

QByteArray synchsafe(int64_t value) {
    QByteArray bytes(4, '\0');
    for (int i = 3; i >= 0; --i, value >>= 7)
        bytes[i] = char(value & 0x7F);
    return bytes;
}

// A frame's size field as `version` (3 or 4) writes it: a plain big-endian number, or synchsafe.
QByteArray frameSizeField(int version, int64_t n) {
    if (version >= 4)
        return synchsafe(n);
    QByteArray bytes(4, '\0');
    for (int i = 3; i >= 0; --i, n >>= 8)
        bytes[i] = char(n & 0xFF);
    return bytes;
}

// Unsynchronisation undone: every 0x00 that follows a 0xFF was put there and goes.
QByteArray resynchronised(QByteArrayView bytes) {
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        out.append(bytes[i]);
        if (uchar(bytes[i]) == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == 0)
            ++i;
    }
    return out;
}

// A tag's body as it is walked: its bytes (with an ID3v2.3 tag's whole-tag unsynchronisation
// undone), where its frames start, and TagLib's reading of its header for the frames it parses.
// It points into the tag it was read from, so it lives no longer than that.
struct Body {
    int version = 0;
    int64_t size = 0; // the whole tag's, as its header gives it
    bool unsync = false;
    QByteArray decoded; // the resynchronised body of a 2.3 tag; else empty
    QByteArrayView bytes;
    qsizetype framesStart = 0;
    Id3::Header header;

    qsizetype frameHeaderSize() const { return version == 2 ? 6 : 10; }
};

bool readBody(QByteArrayView tag, Body& b) {
    b.size = Id3v2TagSize(tag);
    if (b.size == 0)
        return false;
    b.header.setData(ByteVector(tag.data(), kId3v2HeaderSize));
    b.version = int(b.header.majorVersion());
    b.unsync = b.header.unsynchronisation();
    const int64_t bodyEnd = std::min<int64_t>(tag.size(), kId3v2HeaderSize + int64_t(b.header.tagSize()));
    b.bytes = tag.sliced(kId3v2HeaderSize, bodyEnd - kId3v2HeaderSize);
    if (b.unsync && b.version <= 3) {
        b.decoded = resynchronised(b.bytes);
        b.bytes = b.decoded;
    }
    // An extended header: in 2.4 its synchsafe size counts itself, in 2.3 a plain number leaves
    // out its own 4 bytes. One larger than the body hides nothing: the frames are read from 0.
    if (b.header.extendedHeader() && b.version >= 3 && b.bytes.size() >= 4) {
        const int64_t extended =
            b.version == 3 ? 4 + int64_t(bigEndian(b.bytes.data())) : synchsafeAt(b.bytes.data());
        if (extended >= 0 && extended <= b.bytes.size())
            b.framesStart = qsizetype(extended);
    }
    return true;
}

// A frame id as a tagger may write one: capital letters and digits, a small letter too (TagLib
// refuses those, but the frame is still one to keep).
bool plausibleId(QByteArrayView id) {
    for (char c : id) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

// Whether what stands at `at` may follow a frame: the end of the body, padding, or a frame id.
bool frameMayFollow(QByteArrayView body, int64_t at) {
    if (at == body.size())
        return true;
    if (at > body.size())
        return false;
    return body[qsizetype(at)] == 0 || (at + 4 <= body.size() && plausibleId(body.sliced(qsizetype(at), 4)));
}

// The size of the frame at `pos` as its header gives it, without its header. An ID3v2.4 size is
// synchsafe, but some taggers (iTunes among them) write 2.3's plain number there: as TagLib does,
// the plain number is taken when only it leads to what may follow a frame.
int64_t frameSize(QByteArrayView body, qsizetype pos, int version) {
    const char* p = body.data() + pos;
    if (version == 2) {
        const auto* u = reinterpret_cast<const uint8_t*>(p);
        return (int64_t(u[3]) << 16) | (int64_t(u[4]) << 8) | u[5];
    }
    const int64_t plain = bigEndian(p + 4);
    if (version == 3)
        return plain;
    const int64_t safe = synchsafeAt(p + 4);
    if (safe >= 0 && (safe <= 127 || frameMayFollow(body, pos + 10 + safe)))
        return safe;
    if (frameMayFollow(body, pos + 10 + plain))
        return plain;
    return safe >= 0 ? safe : plain;
}

// Calls `frame(id, bytes)` for each frame of the body in its order, with exactly that frame's
// bytes (header included), whether or not TagLib could read it. Returns where the frames end:
// the first byte of the padding, or of what is no whole frame (a size running past the body).
template <class F> qsizetype eachFrame(const Body& b, F&& frame) {
    const qsizetype headerSize = b.frameHeaderSize();
    const qsizetype idSize = b.version == 2 ? 3 : 4;
    const QByteArrayView body = b.bytes;
    qsizetype pos = b.framesStart;
    while (pos + headerSize <= body.size() && body[pos] != 0) {
        const QByteArrayView id = body.sliced(pos, idSize);
        if (!plausibleId(id))
            break;
        const int64_t size = frameSize(body, pos, b.version);
        if (size > body.size() - pos - headerSize)
            break;
        frame(id, body.sliced(pos, headerSize + qsizetype(size)));
        pos += headerSize + qsizetype(size);
    }
    return pos;
}

// The frames Morwick reads or replaces, by the ids each version writes. Only these are ever
// handed to TagLib; every other frame is kept as its bytes, never parsed nor inflated.
bool isReadId(QByteArrayView id) {
    static const std::array<QByteArrayView, 15> ids{"TIT2", "TPE1", "TALB", "TDRC", "TYER",
                                                    "TRCK", "TCON", "COMM", "TT2",  "TP1",
                                                    "TAL",  "TYE",  "TRK",  "TCO",  "COM"};
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// At most `most` bytes inflated from zlib data; empty when the data is broken or inflates to more.
QByteArray inflated(QByteArrayView data, qsizetype most) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return {};
    QByteArray out(std::min<qsizetype>(most + 1, std::max<qsizetype>(4096, data.size() * 4)),
                   Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        const qsizetype done = qsizetype(z.total_out);
        if (done == out.size()) {
            if (out.size() > most)
                break;
            out.resize(std::min<qsizetype>(most + 1, out.size() * 2));
        }
        z.next_out = reinterpret_cast<Bytef*>(out.data() + done);
        z.avail_out = uInt(out.size() - done);
        rc = inflate(&z, Z_NO_FLUSH);
    }
    const qsizetype total = qsizetype(z.total_out);
    inflateEnd(&z);
    if (rc != Z_STREAM_END || total > most)
        return {};
    out.truncate(total);
    return out;
}

// A compressed ID3v2.3 or 2.4 frame rebuilt as a plain one (its data inflated, up to
// kMostInflated, and the flags that describe the stored form cleared), so that TagLib reads it
// without inflating anything itself. Empty when it is encrypted or does not inflate within the cap.
QByteArray plainFrame(const Body& b, QByteArrayView frame) {
    const uint8_t format = uint8_t(frame[9]);
    qsizetype at = 10;
    QByteArray data;
    if (b.version == 3) {
        if (format & 0x40) // encrypted
            return {};
        at += 4 + ((format & 0x20) ? 1 : 0); // inflated size, group
        if (at > frame.size())
            return {};
        data = inflated(frame.sliced(at), kMostInflated);
    } else {
        if (format & 0x04) // encrypted
            return {};
        at += ((format & 0x40) ? 1 : 0) + ((format & 0x01) ? 4 : 0); // group, data length
        if (at > frame.size())
            return {};
        const QByteArrayView stored = frame.sliced(at);
        data = inflated((format & 0x02) ? QByteArrayView(resynchronised(stored)) : stored, kMostInflated);
    }
    if (data.isEmpty())
        return {};
    QByteArray plain = frame.first(4).toByteArray() + frameSizeField(b.version, data.size());
    plain.append(frame[8]).append('\0');
    plain.append(data);
    return plain;
}

// TagLib's reading of one frame, handed that frame's bytes alone (so nothing after it can be
// read as its own). Null for a frame TagLib refuses, an encrypted one, or a compressed one that
// does not inflate within kMostInflated.
std::unique_ptr<Id3::Frame> parseFrame(const Body& b, QByteArrayView frame) {
    QByteArray plain;
    if (b.version >= 3 && (uint8_t(frame[9]) & (b.version == 3 ? 0xC0 : 0x0C))) {
        plain = plainFrame(b, frame);
        if (plain.isEmpty())
            return nullptr;
        frame = plain;
    } else if (b.version == 4 && synchsafeAt(frame.data() + 4) != frame.size() - 10) {
        // A plain-number size (see frameSize): TagLib is given the synchsafe one it reads.
        plain = frame.toByteArray();
        plain.replace(4, 4, synchsafe(frame.size() - 10));
        frame = plain;
    }
    const ByteVector data(frame.data(), unsigned(frame.size()));
    return std::unique_ptr<Id3::Frame>(Id3::FrameFactory::instance()->createFrame(data, &b.header));
}

// A comment language that names no language: "XXX", zeros, blanks and the like, which many
// taggers write. Morwick's own comment replaces those as it replaces an "eng" one.
bool isUnnamedLanguage(const ByteVector& language) {
    if (language.size() != 3)
        return true;
    for (char c : language) {
        if (c < 'a' || c > 'z')
            return true;
    }
    return false;
}

// A comment that is "the" comment of the tag, as Morwick reads and writes it.
bool isMainComment(const Id3::Frame* frame) {
    auto* comment = dynamic_cast<const Id3::CommentsFrame*>(frame);
    return comment && comment->description().isEmpty() &&
           (comment->language() == "eng" || isUnnamedLanguage(comment->language()));
}

// The genre names of a TCON frame, joined by blanks as TagLib joins them; an ID3v1
// genre number is named as the genre list names it.
QString genreOf(const Id3::Frame* tcon) {
    auto* frame = dynamic_cast<const Id3::TextIdentificationFrame*>(tcon);
    if (!frame)
        return {};
    QStringList genres;
    for (const TagLib::String& field : frame->fieldList()) {
        QString genre = fromTagLib(field);
        bool number = false;
        const int index = genre.toInt(&number);
        if (number && index >= 0 && index <= 255) {
            genre = GenreName(index);
            if (genre.isEmpty())
                genre = fromTagLib(TagLib::ID3v1::genre(index));
        }
        if (!genre.isEmpty() && !genres.contains(genre))
            genres.append(genre);
    }
    return genres.join(QLatin1Char(' '));
}

// The fields Morwick writes, in the order new frames are added.
enum Field { Title, Artist, Album, Year, Comment, Track, Genre, FieldCount };

bool& markFor(Id3FieldMask& mask, int field) {
    const std::array<bool*, FieldCount> marks{&mask.title,   &mask.artist, &mask.album, &mask.year,
                                              &mask.comment, &mask.track,  &mask.genre};
    return *marks[field];
}

bool marked(Id3FieldMask mask, int field) {
    return markFor(mask, field);
}

QString& textFor(Id3v2Texts& texts, int field) {
    const std::array<QString*, FieldCount> all{&texts.title,   &texts.artist, &texts.album, &texts.year,
                                               &texts.comment, &texts.track,  &texts.genre};
    return *all[field];
}

// The text field a frame id stands for in any version (ID3v2.2's three letters, 2.3's TYER and
// 2.4's TDRC alike), or -1: Comment and the frames Morwick does not write.
int textFieldOf(QByteArrayView id) {
    static const std::array<std::array<QByteArrayView, 3>, FieldCount> ids{{{"TIT2", "TT2", ""},
                                                                            {"TPE1", "TP1", ""},
                                                                            {"TALB", "TAL", ""},
                                                                            {"TDRC", "TYER", "TYE"},
                                                                            {"", "", ""},
                                                                            {"TRCK", "TRK", ""},
                                                                            {"TCON", "TCO", ""}}};
    for (int f = 0; f < FieldCount; ++f) {
        for (QByteArrayView name : ids[f]) {
            if (!name.isEmpty() && name == id)
                return f;
        }
    }
    return -1;
}

// The texts of the tag: of each field, the first frame TagLib reads (a frame it refuses is
// passed over); of the comments, Morwick's own, else the first without a description (one with a
// description, iTunNORM and the like, is no user's comment). `frames` receives how many frames
// the tag holds, `end` where they end.
Id3v2Texts textsOf(const Body& b, int& frames, qsizetype& end) {
    Id3v2Texts texts;
    std::array<bool, FieldCount> found{};
    bool mainComment = false;
    frames = 0;
    end = eachFrame(b, [&](QByteArrayView id, QByteArrayView bytes) {
        ++frames;
        if (!isReadId(id))
            return;
        const int field = textFieldOf(id);
        if ((field >= 0 && found[field]) || (field < 0 && mainComment))
            return;
        const std::unique_ptr<Id3::Frame> frame = parseFrame(b, bytes);
        if (!frame)
            return;
        if (field == Genre) {
            texts.genre = genreOf(frame.get());
        } else if (field >= 0) {
            textFor(texts, field) = fromTagLib(frame->toString());
        } else {
            auto* comment = dynamic_cast<const Id3::CommentsFrame*>(frame.get());
            if (!comment || !comment->description().isEmpty() || (found[Comment] && !isMainComment(comment)))
                return;
            texts.comment = fromTagLib(comment->toString());
            mainComment = isMainComment(comment);
        }
        found[field >= 0 ? field : Comment] = true;
    });
    return texts;
}

// A TagLib frame rendered for a given tag version: only a subclass reaches a frame's header.
template <class Frame> class VersionedFrame : public Frame {
public:
    template <class... Args>
    explicit VersionedFrame(int version, const Args&... args) : Frame(args...), version_(version) {
        this->header()->setVersion(unsigned(version));
    }

    // The frame's bytes: TagLib renders its fields (the text encoding chosen for the version
    // there); the 10-byte header, which carries no flags, is put in front here, as TagLib's own
    // header rendering would, at a fraction of its cost.
    QByteArray bytes() const {
        const ByteVector fields = this->renderFields();
        const int64_t n = fields.size();
        QByteArray out = QByteArray(this->frameID().data(), 4) + frameSizeField(version_, n);
        out.append(2, '\0');
        out.append(fields.data(), qsizetype(n));
        return out;
    }

private:
    int version_;
};

// The new frame for `field`, rendered for `version`. Text goes in UTF-8 in ID3v2.4 (it never
// holds a 0xFF byte, so it reads the same under a tag's unsynchronisation flag); TagLib writes
// it in Latin-1 when it can and else in UTF-16 in ID3v2.3.
QByteArray renderField(int field, const QString& text, int version) {
    const TagLib::String value = toTagLib(text);
    const TagLib::String::Type encoding = version >= 4 ? TagLib::String::UTF8 : TagLib::String::Latin1;
    if (field == Comment) {
        VersionedFrame<Id3::CommentsFrame> comment(version, encoding);
        comment.setLanguage("eng");
        comment.setText(value);
        return comment.bytes();
    }
    static const std::array<const char*, FieldCount> ids{"TIT2", "TPE1", "TALB", "", "", "TRCK", "TCON"};
    const char* id = field == Year ? (version >= 4 ? "TDRC" : "TYER") : ids[field];
    VersionedFrame<Id3::TextIdentificationFrame> frame(version, ByteVector(id), encoding);
    frame.setText(value);
    return frame.bytes();
}

// An ID3v2.2 tag as TagLib converts it to `version` (frames without an equivalent dropped): from
// here on its frames are handled as that version's, so the fields are replaced by what the
// converted frames mean. Every frame of such a tag is parsed, as its conversion needs.
QByteArray converted22(const Body& old, int version) {
    Id3::Tag converted;
    eachFrame(old, [&](QByteArrayView, QByteArrayView bytes) {
        if (std::unique_ptr<Id3::Frame> frame = parseFrame(old, bytes))
            converted.addFrame(frame.release());
    });
    const ByteVector bytes = converted.render(version == 3 ? Id3::v3 : Id3::v4);
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

int64_t Id3v2TagSize(QByteArrayView header) {
    if (header.size() < kId3v2HeaderSize)
        return 0;
    const auto* h = reinterpret_cast<const uint8_t*>(header.data());
    return IsWellFormedId3v2Header(h) ? Id3v2WholeSize(h) : 0;
}

std::optional<Id3v2Parsed> ParseId3v2Tag(QByteArrayView tag) {
    Body b;
    if (!readBody(tag, b))
        return std::nullopt;
    Id3v2Parsed parsed;
    parsed.version = b.version;
    parsed.size = b.size;
    qsizetype end = 0;
    parsed.texts = textsOf(b, parsed.frames, end);
    // Counted in the body as read (after unsynchronisation is undone), plus any footer.
    parsed.padding =
        int64_t(b.bytes.size() - end) + (b.size - kId3v2HeaderSize - int64_t(b.header.tagSize()));
    return parsed;
}

std::optional<Id3v2Rendered> RenderId3v2Tag(QByteArrayView oldTag, const Id3v2Texts& texts,
                                            const Id3FieldMask& givenMask, const Id3v2RenderRules& rules) {
    const int newVersion = rules.newVersion == 4 ? 4 : 3;
    Body old;
    const bool hasOld = readBody(oldTag, old);
    // The old tag's body as room for the new one, when the whole tag was given.
    const int64_t oldBody = hasOld && oldTag.size() >= old.size ? old.size - kId3v2HeaderSize : -1;
    // An ID3v2.2 tag is walked as the 2.4 tag TagLib converts it to.
    QByteArray converted;
    Body convertedBody;
    const Body* from = hasOld ? &old : nullptr;
    if (hasOld && old.version == 2) {
        converted = converted22(old, newVersion);
        from = readBody(converted, convertedBody) ? &convertedBody : nullptr;
    }
    const int version = from ? from->version : newVersion;
    Id3FieldMask mask = givenMask;
    Id3v2Texts given = texts;
    if (rules.keepOnEmpty) {
        for (int field = 0; field < FieldCount; ++field)
            markFor(mask, field) = markFor(mask, field) && !textFor(given, field).isEmpty();
    }
    if (rules.keepTrackTotal && from && mask.track && !texts.track.isEmpty() && !texts.track.contains(u'/')) {
        QString oldTrack; // the first TRCK TagLib reads
        eachFrame(*from, [&](QByteArrayView id, QByteArrayView bytes) {
            if (oldTrack.isEmpty() && textFieldOf(id) == Track) {
                if (const std::unique_ptr<Id3::Frame> frame = parseFrame(*from, bytes))
                    oldTrack = fromTagLib(frame->toString());
            }
        });
        const qsizetype slash = oldTrack.indexOf(u'/');
        if (slash >= 0 && slash + 1 < oldTrack.size())
            given.track += oldTrack.sliced(slash);
    }
    const auto writes = [&](int field) { return marked(mask, field) && !textFor(given, field).isEmpty(); };

    std::array<std::optional<QByteArray>, FieldCount> newFrames;
    for (int field = 0; field < FieldCount; ++field) {
        if (writes(field))
            newFrames[field] = renderField(field, textFor(given, field), version);
    }

    // The old frames as they were, byte for byte, each marked field's new frame where its first
    // old frame stood (its other old frames dropped), the new fields after them, and then
    // whatever followed the last whole frame that is not padding (kept, should it mean something).
    // Built in place behind room for the header, which is written once the size is known.
    QByteArray tag;
    tag.reserve(kId3v2HeaderSize + std::max<int64_t>(oldBody, 0) + kId3v2Padding);
    tag.append(kId3v2HeaderSize, '\0');
    std::array<bool, FieldCount> placed{};
    const auto place = [&](int field) {
        if (!placed[field] && newFrames[field])
            tag.append(*newFrames[field]);
        placed[field] = true;
    };
    QByteArrayView rest;
    if (from) {
        const qsizetype end = eachFrame(*from, [&](QByteArrayView id, QByteArrayView bytes) {
            int field = textFieldOf(id);
            if (field < 0 && isReadId(id) && marked(mask, Comment)) {
                const std::unique_ptr<Id3::Frame> frame = parseFrame(*from, bytes);
                if (frame && isMainComment(frame.get()))
                    field = Comment;
            }
            if (field >= 0 && marked(mask, field))
                place(field);
            else
                tag.append(bytes.data(), bytes.size());
        });
        rest = from->bytes.sliced(end);
        while (!rest.isEmpty() && rest.back() == 0)
            rest.chop(1);
    }
    for (int field = 0; field < FieldCount; ++field)
        place(field);
    tag.append(rest.data(), rest.size());

    const int64_t frames = tag.size() - kId3v2HeaderSize;
    const bool fits = oldBody >= 0 && frames <= oldBody;
    const int64_t body = fits ? oldBody : frames + kId3v2Padding;
    if (body > kMaxBodySize)
        return std::nullopt;

    Id3v2Rendered rendered;
    rendered.version = version;
    rendered.fitsInPlace = fits;
    const uint8_t flags = from && from->version == 4 && from->unsync ? kUnsyncFlag : 0;
    const QByteArray header = QByteArray("ID3", 3) + char(version) + '\0' + char(flags) + synchsafe(body);
    tag.replace(0, kId3v2HeaderSize, header);
    tag.append(qsizetype(body - frames), '\0');
    rendered.tag = std::move(tag);
    return rendered;
}
