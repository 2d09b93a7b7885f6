#pragma once
// The test process's own memory, to show that a large input is not held whole (Linux).
#include <QByteArray>
#include <QFile>

// Resident memory now and its peak since the last reset, in kB (Linux).
struct Memory {
    static void resetPeak()
    {
        QFile f("/proc/self/clear_refs");
        if (f.open(QIODevice::WriteOnly))
            f.write("5");
    }
    static long field(const char* name)
    {
        QFile f("/proc/self/status");
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith(name))
                return line.mid(int(qstrlen(name))).trimmed().split(' ').value(0).toLong();
        return -1;
    }
    static long residentKb() { return field("VmRSS:"); }
    static long peakKb() { return field("VmHWM:"); }
};
