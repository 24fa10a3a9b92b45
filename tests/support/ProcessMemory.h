#pragma once

// Memory of the test process itself, read from /proc, for tests that bound what a fault may cost.

#include <QByteArray>
#include <QFile>
#include <QList>

namespace qvtest {

// Peak resident memory of this process so far, in kB (VmHWM), or -1 when it cannot be read.
inline qint64 peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace qvtest
