// The texts shown for one analysed file: the Information box's lines and the status line.
#pragma once

#include "core/mpeg/Mp3Info.h"

#include <QString>
#include <QStringList>

// The lines of the tag dialog's Information box for one analysed file: the size, then either
// the stream facts or the note that no known header was found.
QStringList StreamInfoLines(const Mp3Info& info);

// The status line for the file's ID3v1 trailer, as TagSummary gives it for tag texts.
QString TagSummary(const Mp3Info& info);
