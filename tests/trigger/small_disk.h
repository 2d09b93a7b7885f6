#pragma once
// A tmpfs of a few hundred kilobytes mounted on a folder, to run out of space for real. Needs
// root (mount); ok() is false where it cannot be made, and the test is then skipped.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <sys/mount.h>
#include <unistd.h>

class SmallDisk {
public:
    SmallDisk(const QString& folder, int kilobytes) : folder_(QFile::encodeName(folder))
    {
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
        ok_ = ::geteuid() == 0 && QDir().mkpath(folder) &&
              ::mount("tmpfs", folder_.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (ok_)
            ::umount2(folder_.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool ok() const { return ok_; }

    // Takes every free byte with the file `name`; true when the disk is then full.
    bool fill(const QString& name = QStringLiteral("filler")) const
    {
        QFile f(QDir(QFile::decodeName(folder_)).filePath(name));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray page(4096, 'f');
        while (f.write(page) == page.size()) {
        }
        // Whatever is left is smaller than a page: take it byte by byte.
        while (f.write("f", 1) == 1) {
        }
        return true;
    }

private:
    QByteArray folder_;
    bool ok_ = false;
};
