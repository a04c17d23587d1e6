// The failure type: an errno's message, the throws, and the sentence the error box shows.
#include "core/files/IoError.h"

#include <cerrno>

QString IoErrorMessage(int err) {
    // ENOTDIR reads as "not found", since a part of the path was not a folder. Codes left unlisted
    // keep their number, so EIO (5) gives "I/O error 5".
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return QString::fromLatin1(kFileNotFound);
    case EACCES:
    case EPERM:
    case EROFS:
        return QString::fromLatin1(kAccessDenied);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return QString::fromLatin1(kDiskFull);
    default:
        return QStringLiteral("I/O error %1").arg(err);
    }
}

void ThrowIoError(int err) {
    throw CommandError(IoErrorMessage(err));
}

void ThrowError(const QString& message) {
    throw CommandError(message);
}

QString ErrorSentence(const QString& message) {
    // The comparison is by code unit. A message ending in a letter or digit gets a full stop; one
    // ending in '.', ')', '"' or a space is left unchanged.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}
