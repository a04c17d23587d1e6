// Writing and reading journal records in every format: framing, checks, fields, the salt.
#include "core/journal/JournalFormat.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace journal {

namespace {

// Twelve bytes: the u32 payload length, then the u64 check. A file that ends within them ends the
// journal, because bytesAt then returns null and decodeAt fails.
constexpr qint64 kFrame = 12;            // u32 payload length, u64 hash
// bytesAt reads at least this much per refill, so a run of small records is served by one pread(2)
// rather than one call each.
constexpr qint64 kReadChunk = 64 * 1024; // records are read in chunks of at least this much
// Written where a length would go, with no bytes after it. The Decoder gives back a default (null)
// array or string for it.
constexpr quint32 kNull = 0xFFFFFFFFu;   // a null string or array, told apart from an empty one

// The earlier format's check: FNV-1a, a byte at a time.
quint64 fnv1a(const char* p, qint64 n) {
    // FNV-1a: each byte is xored in, then the hash is multiplied by the prime.
    quint64 h = 14695981039346656037ull;
    for (qint64 i = 0; i < n; ++i) {
        h ^= quint8(p[i]);
        h *= 1099511628211ull;
    }
    return h;
}

// This format's check: the same, eight bytes at a time, each step mixed down. It is computed over
// every record written before each trailer, so a byte at a time would cost more than the write.
// It only has to see a record cut short or overwritten, not withstand an adversary.
quint64 wordHash(const char* p, qint64 n) {
    // The length is mixed into the start value, so payloads that differ only in how many bytes
    // follow still check apart. Each whole eight-byte word is xored and multiplied; then the high
    // half is folded into the low, so the next multiply carries it. The bytes past the last whole
    // word go one at a time. For n = 21: two words (bytes 0 to 15), then five single bytes.
    quint64 h = 14695981039346656037ull ^ quint64(n);
    qint64 i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 1099511628211ull;
        h ^= h >> 32;
    }
    for (; i < n; ++i)
        h = (h ^ quint8(p[i])) * 1099511628211ull;
    return h;
}

// Version 1 uses fnv1a and every later version uses wordHash. The salt is xored in last, so a salt
// of 0 (formats before 4) leaves the hash as it is.
quint64 checkOf(const char* p, qint64 n, const Format& format) {
    return (format.version == 1 ? fnv1a(p, n) : wordHash(p, n)) ^ format.salt;
}

// Writes a record's fields big-endian, by hand, into a buffer sized once: a record is written
// before every trailer, and a stream over a buffer costs several times the write it announces.
class Encoder {
public:
    // Writes through a bare pointer with no bound, so the caller must size the buffer with
    // payloadSize first. The static size() helpers are what Measure adds up.
    explicit Encoder(char* at) : at_(at) {}
    static qint64 size(const QByteArray& b) { return 4 + b.size(); }
    // Four bytes of length, then two per UTF-16 unit. A null string costs the four bytes of kNull
    // alone.
    static qint64 size(const QString& s) { return 4 + (s.isNull() ? 0 : s.size() * 2); }
    // Four u64 values: dev, ino, birthNs and generation, in the order identity() writes them.
    static constexpr qint64 kIdentity = 4 * 8;
    char* end() const { return at_; }
    void u8(quint8 v) { *at_++ = char(v); }
    void u16(quint16 v) {
        at_[0] = char(v >> 8);
        at_[1] = char(v);
        at_ += 2;
    }
    void u32(quint32 v) {
        at_[0] = char(v >> 24);
        at_[1] = char(v >> 16);
        at_[2] = char(v >> 8);
        at_[3] = char(v);
        at_ += 4;
    }
    void u64(quint64 v) {
        u32(quint32(v >> 32));
        u32(quint32(v));
    }
    void bytes(const QByteArray& b) {
        if (b.isNull()) {
            u32(kNull);
            return;
        }
        u32(quint32(b.size()));
        std::memcpy(at_, b.constData(), size_t(b.size()));
        at_ += b.size();
    }
    void string(const QString& s) {
        if (s.isNull()) {
            u32(kNull);
            return;
        }
        // The length is in bytes, two per UTF-16 unit, and each unit is written high byte first.
        u32(quint32(s.size() * 2));
        for (const QChar c : s) {
            u8(quint8(c.unicode() >> 8));
            u8(quint8(c.unicode()));
        }
    }
    void identity(const FileIdentity& id) {
        u64(id.dev);
        u64(id.ino);
        u64(quint64(id.birthNs));
        u64(id.generation);
    }
    // The overloads eachField calls. The qint64 and quint32 ones cover the numeric fields (offset,
    // sizes, mtime, oldMode).
    void field(const QString& s) { string(s); }
    void field(const QByteArray& b) { bytes(b); }
    void field(const FileIdentity& id) { identity(id); }
    void field(qint64 v) { u64(quint64(v)); }
    void field(quint32 v) { u32(v); }

private:
    char* at_;
};

class Decoder {
public:
    // Reads big-endian fields from [at, at + n). Once a read runs past the end, have() latches ok_
    // to false and every later read returns 0 or empty, so the caller checks ok() once after all
    // the fields.
    Decoder(const char* at, qint64 n) : at_(at), end_(at + n) {}
    bool ok() const { return ok_; }
    bool atEnd() const { return at_ == end_; }
    quint8 u8() { return have(1) ? quint8(*at_++) : 0; }
    quint16 u16() {
        if (!have(2))
            return 0;
        const auto* p = reinterpret_cast<const quint8*>(at_);
        at_ += 2;
        return quint16(p[0] << 8 | p[1]);
    }
    quint32 u32() {
        if (!have(4))
            return 0;
        const auto* p = reinterpret_cast<const quint8*>(at_);
        at_ += 4;
        return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
    }
    quint64 u64() {
        // The high half is read in a statement of its own. The operands of | may be evaluated in
        // either order, so two u32() calls in one expression could swap the halves.
        const quint64 high = u32();
        return high << 32 | u32();
    }
    QByteArray bytes() {
        const quint32 n = u32();
        // A kNull length means a null array, with nothing after the marker to skip.
        if (n == kNull || !have(n))
            return {};
        QByteArray b(at_, qsizetype(n));
        at_ += n;
        return b;
    }
    QString string() {
        const quint32 n = u32();
        if (n == kNull || n % 2 != 0 || !have(n))
            return {};
        QString s(qsizetype(n / 2), Qt::Uninitialized);
        for (quint32 i = 0; i < n / 2; ++i)
            s[qsizetype(i)] = QChar(char16_t(quint8(at_[2 * i]) << 8 | quint8(at_[2 * i + 1])));
        at_ += n;
        return s;
    }
    FileIdentity identity() {
        FileIdentity id;
        id.dev = u64();
        id.ino = u64();
        id.birthNs = qint64(u64());
        id.generation = u64();
        return id;
    }
    void field(QString& s) { s = string(); }
    void field(QByteArray& b) { b = bytes(); }
    void field(FileIdentity& id) { id = identity(); }
    void field(qint64& v) { v = qint64(u64()); }
    void field(quint32& v) { v = u32(); }

private:
    // Fails when fewer than n bytes remain, and stays failed.
    bool have(qint64 n) {
        ok_ = ok_ && end_ - at_ >= n;
        return ok_;
    }
    const char* at_;
    const char* end_;
    bool ok_ = true;
};

// Format 3 writes a mask of the fields a record uses, then those fields alone, in this order: a
// rename's confirmation, say, is its id, the file, its size and its time. A field left out reads
// as empty: a null text or array, zero, false.
enum Field : quint16 {
    // One bit per optional field, in the order eachField writes them. kFlag has no bytes of its
    // own: its bit is the flag's value.
    kName = 1 << 0,
    kFile = 1 << 1,
    kPath = 1 << 2,
    kPath2 = 1 << 3,
    kOffset = 1 << 4,
    kOldSize = 1 << 5,
    kSize = 1 << 6,
    kMtime = 1 << 7,
    kOldMode = 1 << 8,
    kOldBytes = 1 << 9,
    kNewBytes = 1 << 10,
    kFlag = 1 << 11,
    kOther = 1 << 12,
    // Bits 0 to 12 (0x1FFF). A mask with any other bit set is from a format this reader does not
    // know.
    kAllFields = (1 << 13) - 1,
};

// An all-zero identity counts as unused. Format 3 leaves it out and it reads back as zero, so
// nothing is lost.
bool isSet(const FileIdentity& id) {
    return id.dev != 0 || id.ino != 0 || id.birthNs != 0 || id.generation != 0;
}

// A field's bit is set only when it differs from its default: non-null text or array, a non-zero
// number or identity, a true flag. An empty but non-null array is still written, so it reads back
// as empty rather than null. For a Done record (file, size, mtime, newBytes), the mask is 2 + 64 +
// 128 + 1024 = 1218.
quint16 fieldsOf(const Record& r) {
    const std::pair<bool, Field> used[] = {{!r.name.isNull(), kName},
                                           {isSet(r.file), kFile},
                                           {!r.path.isNull(), kPath},
                                           {!r.path2.isNull(), kPath2},
                                           {r.offset != 0, kOffset},
                                           {r.oldSize != 0, kOldSize},
                                           {r.size != 0, kSize},
                                           {r.mtime != 0, kMtime},
                                           {r.oldMode != 0, kOldMode},
                                           {!r.oldBytes.isNull(), kOldBytes},
                                           {!r.newBytes.isNull(), kNewBytes},
                                           {r.flag, kFlag},
                                           {isSet(r.other), kOther}};
    quint16 fields = 0;
    for (const auto& [is, field] : used) {
        if (is)
            fields |= field;
    }
    return fields;
}

// The fields format 3 writes where a record uses them, in this order; `io` writes, reads or
// measures each (an Encoder, a Decoder, a Measure). One list, so the three cannot disagree.
template <typename Io, typename R> void eachField(Io& io, R& r, quint16 f) {
    // Encoder, Decoder and Measure share this one order. The flag is skipped, since the mask
    // carries it.
    if (f & kName)
        io.field(r.name);
    if (f & kFile)
        io.field(r.file);
    if (f & kPath)
        io.field(r.path);
    if (f & kPath2)
        io.field(r.path2);
    if (f & kOffset)
        io.field(r.offset);
    if (f & kOldSize)
        io.field(r.oldSize);
    if (f & kSize)
        io.field(r.size);
    if (f & kMtime)
        io.field(r.mtime);
    if (f & kOldMode)
        io.field(r.oldMode);
    if (f & kOldBytes)
        io.field(r.oldBytes);
    if (f & kNewBytes)
        io.field(r.newBytes);
    if (f & kOther)
        io.field(r.other);
}

// Adds up what an Encoder would write for the same fields, without writing.
struct Measure {
    qint64 n = 0;
    void field(const QString& s) { n += Encoder::size(s); }
    void field(const QByteArray& b) { n += Encoder::size(b); }
    void field(const FileIdentity&) { n += Encoder::kIdentity; }
    void field(qint64) { n += 8; }
    void field(quint32) { n += 4; }
};

qint64 payloadSize(const Record& r, int version) {
    // Format 3 on: 1 byte of kind, 4 of id, 2 of mask, then the used fields. For the Done record
    // above: 32 + 8 + 8 + (4 + 128) = 180, giving a payload of 187 and 199 bytes framed.
    if (version >= 3) {
        Measure measure;
        eachField(measure, r, fieldsOf(r));
        return 1 + 4 + 2 + measure.n;
    }
    // Formats 1 and 2 write every field: the four u64 numbers (offset, oldSize, size, mtime), the
    // u32 oldMode and the flag byte, besides the texts and arrays.
    const qint64 length = 1 + 4 + Encoder::size(r.name) + Encoder::size(r.path) + Encoder::size(r.path2) +
                          4 * 8 + 4 + Encoder::size(r.oldBytes) + Encoder::size(r.newBytes) + 1;
    // The temporary's identity only where there is one: most records are written per file.
    const bool other = version != 1 && r.kind == Kind::CopyBack;
    // Version 1 writes the file as dev and ino only (16 bytes). Later versions write a whole
    // identity, and a CopyBack writes two.
    return length + (version == 1 ? 2 * 8 : other ? 2 * Encoder::kIdentity : Encoder::kIdentity);
}

void encodeFields(Encoder& out, const Record& r) {
    const quint16 f = fieldsOf(r);
    out.u16(f);
    eachField(out, r, f);
}

// False for a mask naming a field this format does not have.
bool decodeFields(Decoder& in, Record& r) {
    // The known fields are read first; the mask is judged afterwards, and the flag comes from its
    // bit.
    const quint16 f = in.u16();
    eachField(in, r, f);
    r.flag = (f & kFlag) != 0;
    return (f & ~kAllFields) == 0;
}

// The framed record at `framed`, which has room for kFrame + payloadSize(r, version) bytes.
void encodeInto(char* framed, const Record& r, const Format& format) {
    // The payload is written first and the frame after, because the frame's check is computed over
    // the finished payload.
    const int version = format.version;
    const qint64 length = payloadSize(r, version);
    const bool other = version != 1 && r.kind == Kind::CopyBack;
    char* payload = framed + kFrame;
    Encoder out(payload);
    out.u8(quint8(r.kind));
    out.u32(r.id);
    if (version >= 3) {
        encodeFields(out, r);
    } else {
        out.string(r.name);
        if (version == 1) {
            out.u64(r.file.dev);
            out.u64(r.file.ino);
        } else {
            out.identity(r.file);
        }
        out.bytes(r.path);
        out.bytes(r.path2);
        out.u64(quint64(r.offset));
        out.u64(quint64(r.oldSize));
        out.u64(quint64(r.size));
        out.u64(quint64(r.mtime));
        out.u32(r.oldMode);
        out.bytes(r.oldBytes);
        out.bytes(r.newBytes);
        out.u8(r.flag ? 1 : 0);
        if (other)
            out.identity(r.other);
    }
    // Ties Measure to Encoder: a mismatch means payloadSize and the writing code disagree on some
    // field.
    Q_ASSERT(out.end() == payload + length);
    Encoder frame(framed);
    frame.u32(quint32(length));
    frame.u64(checkOf(payload, length, format));
}

QByteArray encode(const Record& r, const Format& format) {
    // Sized exactly by payloadSize, which the assertion in encodeInto holds to.
    QByteArray framed(kFrame + payloadSize(r, format.version), Qt::Uninitialized);
    encodeInto(framed.data(), r, format);
    return framed;
}

} // namespace

// Seconds and nanoseconds in one count. For example, tv_sec 2 and tv_nsec 5 give 2000000005.
qint64 MtimeNs(const struct stat& st) {
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

Record DoneRecord(quint32 id, const FileIdentity& file, const struct stat& st, const QByteArray& last128) {
    Record d;
    d.kind = Kind::Done;
    d.id = id;
    d.file = file;
    d.size = st.st_size;
    d.mtime = MtimeNs(st);
    // `last128` is stored as newBytes.
    d.newBytes = last128;
    return d;
}

QByteArray Encode(const Record& r, const Format& format) {
    return encode(r, format);
}

qint64 EncodedSize(const Record& r, const Format& format) {
    return kFrame + payloadSize(r, format.version);
}

void EncodeInto(char* at, const Record& r, const Format& format) {
    encodeInto(at, r, format);
}

void EncodeAppend(QByteArray& out, const Record& r, const Format& format) {
    const qsizetype at = out.size();
    // The resize may move the buffer, so the write position is taken from data() only after it.
    out.resize(at + EncodedSize(r, format));
    encodeInto(out.data() + at, r, format);
}

// Every field but the kind is left at its default, so in format 3 on the mask is 0. The bytes
// depend only on the format and its salt.
QByteArray EndRecordBytes(const Format& format) {
    Record r;
    r.kind = Kind::End;
    return encode(r, format);
}

bool EndsWhole(int fd, const Format& format) {
    const QByteArray end = EndRecordBytes(format);
    struct stat st {};
    // A journal shorter than its header plus one End record cannot end with one. A failed fstat(2)
    // also counts as not whole.
    if (::fstat(fd, &st) != 0 || st.st_size < format.headerSize() + end.size())
        return false;
    QByteArray tail(end.size(), Qt::Uninitialized);
    // A short or failed pread(2) counts as not whole.
    return ::pread(fd, tail.data(), size_t(tail.size()), off_t(st.st_size - end.size())) == tail.size() &&
           tail == end;
}

// A slash is added only when the folder lacks one: "/a" and "b" give "/a/b", and "/" and "b" give
// "/b".
QByteArray PathIn(const QByteArray& folder, const QByteArray& name) {
    QByteArray whole;
    whole.reserve(folder.size() + 1 + name.size());
    whole.append(folder);
    if (!folder.endsWith('/'))
        whole.append('/');
    return whole.append(name);
}

namespace {

const char* magicBytes(int version) {
    // Any version other than 1, 2 or 3 gets the current magic.
    return version == 1 ? kMagicV1 : version == 2 ? kMagicV2 : version == 3 ? kMagicV3 : kMagic;
}

quint64 saltOf(const char* bytes) {
    // Read big-endian, as HeaderOf's Encoder wrote it.
    Decoder salt(bytes, kSaltSize);
    return salt.u64();
}

int versionOfMagic(const char* magic) {
    // Newest first. 0 when no magic matches.
    for (int version = kVersion; version >= 1; --version) {
        if (std::memcmp(magic, magicBytes(version), size_t(kMagicSize)) == 0)
            return version;
    }
    return 0;
}

// The format that a journal's first `size` bytes say: version 0 for none, and for a format 4
// header cut short before its salt.
Format formatOfHeader(const char* header, qint64 size) {
    // A negative size (a failed pread from FormatOf) reads as no journal. Formats before 4 have no
    // salt, so it is 0.
    const int version = size >= kMagicSize ? versionOfMagic(header) : 0;
    if (version < 4)
        return {version, 0};
    return size >= kMagicSize + kSaltSize ? Format{version, saltOf(header + kMagicSize)} : Format{0, 0};
}

} // namespace

// The size comes from headerSize(): the magic alone, plus eight bytes of salt from version 4 on.
QByteArray HeaderOf(const Format& format) {
    QByteArray header(format.headerSize(), Qt::Uninitialized);
    std::memcpy(header.data(), magicBytes(format.version), size_t(kMagicSize));
    if (format.version >= 4) {
        Encoder salt(header.data() + kMagicSize);
        salt.u64(format.salt);
    }
    return header;
}

quint64 NewSalt(quint64 unlike) {
    for (;;) {
        const quint64 salt = QRandomGenerator::system()->generate64();
        // Drawn again until it is neither 0 (what formats before 4 mix in) nor `unlike`.
        if (salt != 0 && salt != unlike)
            return salt;
    }
}

Format FormatOf(int fd) {
    char header[kMagicSize + kSaltSize];
    // pread's result, possibly short or -1, is the size formatOfHeader judges.
    return formatOfHeader(header, ::pread(fd, header, sizeof header, 0));
}

Reader::Reader(int fd) : fd_(fd) {
    // The first read takes a whole chunk: as much of the header as the file holds is in it.
    const char* header = bytesAt(0, kMagicSize);
    if (header == nullptr)
        return;
    // bufferSize_ is all the first read got, so the salt is seen whenever the file holds it.
    format_ = formatOfHeader(header, bufferSize_);
    // A reader of no format stays at 0, and decodeAt refuses every record.
    pos_ = format_.version != 0 ? format_.headerSize() : 0;
}

// The returned pointer is valid only until the next refill. decodeAt therefore decodes the frame
// before it asks for the payload.
const char* Reader::bytesAt(qint64 at, qint64 n) {
    if (at >= bufferAt_ && at + n <= bufferAt_ + bufferSize_)
        return buffer_.constData() + (at - bufferAt_);
    // The buffer grows to the largest request and never shrinks; a refill always starts at `at`.
    const qint64 want = std::max(n, kReadChunk);
    if (buffer_.size() < want)
        buffer_.resize(qsizetype(want));
    bufferAt_ = at;
    bufferSize_ = 0;
    while (bufferSize_ < want) {
        const ssize_t got =
            ::pread(fd_, buffer_.data() + bufferSize_, size_t(want - bufferSize_), off_t(at + bufferSize_));
        // An interrupted pread(2) is retried. End of file or an error stops the fill with what was
        // read.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        bufferSize_ += got;
    }
    // Null when the file has fewer than n bytes from `at`, as with a record cut short.
    return bufferSize_ >= n ? buffer_.constData() : nullptr;
}

bool Reader::decodeAt(qint64 at, Record& r, qint64& next) {
    if (format_.version == 0)
        return false;
    const char* frame = bytesAt(at, kFrame);
    if (frame == nullptr)
        return false;
    Decoder head(frame, kFrame);
    const quint32 length = head.u32();
    const quint64 hash = head.u64();
    const char* payload = bytesAt(at + kFrame, length);
    // A check that differs marks a torn record, or one left under an earlier salt of a reused
    // file.
    if (payload == nullptr || checkOf(payload, length, format_) != hash)
        return false;
    Decoder in(payload, length);
    r = Record{};
    r.kind = Kind(in.u8());
    r.id = in.u32();
    bool known = true;
    if (format_.version >= 3) {
        known = decodeFields(in, r);
    } else {
        r.name = in.string();
        if (format_.version == 1) {
            r.file.dev = in.u64();
            r.file.ino = in.u64();
        } else {
            r.file = in.identity();
        }
        r.path = in.bytes();
        r.path2 = in.bytes();
        r.offset = qint64(in.u64());
        r.oldSize = qint64(in.u64());
        r.size = qint64(in.u64());
        r.mtime = qint64(in.u64());
        r.oldMode = in.u32();
        r.oldBytes = in.bytes();
        r.newBytes = in.bytes();
        r.flag = in.u8() != 0;
        if (format_.version != 1 && r.kind == Kind::CopyBack)
            r.other = in.identity();
    }
    // Folder records exist only from format 3 on.
    const Kind last = format_.version >= 3 ? Kind::Folder : Kind::Head;
    // A record is refused when its mask has unknown bits, a field runs past the payload, bytes are
    // left over, its kind is out of range, or a bare path has no Folder before it.
    if (!known || !in.ok() || !in.atEnd() || r.kind < Kind::Begin || r.kind > last || !wholePaths(at, r))
        return false;
    next = at + kFrame + length;
    return true;
}

// A path given as a bare name lies in the folder of the last Folder record before it; one that
// has none is damaged.
bool Reader::wholePaths(qint64 at, Record& r) const {
    // A Folder must itself give an absolute path.
    if (r.kind == Kind::Folder)
        return r.path.startsWith('/');
    if (format_.version < 3)
        return true;
    // folders_ is sorted by offset, so lower_bound finds the first folder at or after this record,
    // and the one before it is the last Folder that precedes the record.
    const auto after =
        std::lower_bound(folders_.begin(), folders_.end(), at,
                         [](const auto& folder, qint64 offset) { return folder.first < offset; });
    for (QByteArray* path : {&r.path, &r.path2}) {
        if (path->isNull() || path->startsWith('/'))
            continue;
        if (after == folders_.begin())
            return false;
        *path = PathIn(std::prev(after)->second, *path);
    }
    return true;
}

bool Reader::next(Record& r, qint64* offset) {
    for (;;) {
        qint64 after = 0;
        if (!decodeAt(pos_, r, after))
            return false;
        const qint64 at = std::exchange(pos_, after);
        if (r.kind == Kind::Folder) {
            // Only a Folder past the last one kept is added, which keeps folders_ sorted and free
            // of duplicates.
            if (folders_.empty() || folders_.back().first < at)
                folders_.emplace_back(at, r.path);
            // Folder records are taken in, never returned: the loop goes on to the next record.
            continue;
        }
        if (offset != nullptr)
            *offset = at;
        return true;
    }
}

// Bare paths are resolved from the Folders next() has already taken in, so `offset` must be one
// that next() returned.
bool Reader::readAt(qint64 offset, Record& r) {
    qint64 after = 0;
    return decodeAt(offset, r, after) && r.kind != Kind::Folder;
}

} // namespace journal
