// Recognising and reading the 10-byte header of a leading ID3v2 tag.
#include "core/tags/Id3v2Header.h"

#include "core/files/IoError.h"
#include "core/files/PosixFile.h"

#include <cstring>
#include <fcntl.h>

bool IsWellFormedId3v2Header(const uint8_t* h) {
    if (std::memcmp(h, "ID3", 3) != 0)
        return false;
    // Only versions 2, 3 and 4 are accepted, and a revision byte of 0xFF rules the header out.
    if (h[3] < 2 || h[3] > 4 || h[4] == 0xFF)
        return false;
    // Each size byte is synchsafe, holding 7 bits, so a set top bit means these bytes are not a
    // tag size.
    return h[6] < 0x80 && h[7] < 0x80 && h[8] < 0x80 && h[9] < 0x80;
}

int64_t Id3v2WholeSize(const uint8_t* h) {
    constexpr uint8_t kFooterFlag = 0x10;
    constexpr int64_t kFooterSize = 10;
    // Seven bits from each byte: size bytes 00 00 02 01 give 2*128+1 = 257 body bytes, so 267 in
    // all with the header.
    const int64_t body = (int64_t(h[6] & 0x7F) << 21) | (int64_t(h[7] & 0x7F) << 14) |
                         (int64_t(h[8] & 0x7F) << 7) | int64_t(h[9] & 0x7F);
    // The footer bit is counted only in a version 4 header.
    return kId3v2HeaderSize + body + (h[3] == 4 && (h[5] & kFooterFlag) ? kFooterSize : 0);
}

bool HasLeadingId3v2Tag(const QString& path) {
    PosixFile file;
    struct stat st {};
    // A file that will not open, or has fewer than 10 bytes, is reported as having no tag without
    // any read.
    if (!file.openRegular(path, O_RDONLY, st) || st.st_size < kId3v2HeaderSize)
        return false;
    uint8_t header[kId3v2HeaderSize];
    try {
        // A short read also counts as no tag, and a CommandError from readAt is caught, so this
        // never throws.
        return file.readAt(header, kId3v2HeaderSize, 0) == kId3v2HeaderSize &&
               IsWellFormedId3v2Header(header);
    } catch (const CommandError&) {
        return false;
    }
}
