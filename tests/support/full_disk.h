// A full disk for the tests of what a failed write leaves behind. Where the tests may mount one
// (as root), a small tmpfs in a folder of their own, filled up to its last byte; elsewhere a
// plain temporary folder where writes fail by the process's file-size limit (RLIMIT_FSIZE), which
// refuses every write past a file's end from Fill until Free. Unmounted (and the limit lifted)
// when it goes.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <csignal>

#include <sys/mount.h>
#include <sys/resource.h>

namespace testing_support {

class FullDisk {
public:
    FullDisk() {
        const QByteArray at = QFile::encodeName(dir_.path());
        mounted_ = ::mount("tmpfs", at.constData(), "tmpfs", 0, "size=64k,mode=0700") == 0;
    }
    ~FullDisk() {
        Free();
        if (mounted_) {
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
        }
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // Whether this is a real (small) file system that runs out of room.
    bool mounted() const { return mounted_; }
    QString path(const QString& name) const { return dir_.filePath(name); }

    // Takes the room that is left: writes past a file's end fail from now on (on the tmpfs, once
    // the last page a file holds is full).
    void Fill() {
        if (!mounted_) {
            std::signal(SIGXFSZ, SIG_IGN);
            ::getrlimit(RLIMIT_FSIZE, &saved_);
            rlimit none = saved_;
            none.rlim_cur = 0;
            ::setrlimit(RLIMIT_FSIZE, &none);
            limited_ = true;
            return;
        }
        QFile filler(path(QStringLiteral(".filler")));
        filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        const QByteArray block(512, 'x');
        while (filler.write(block) == block.size()) {
        }
        // The last bytes, one at a time.
        while (filler.write("x", 1) == 1) {
        }
    }
    // Room again.
    void Free() {
        if (limited_) {
            ::setrlimit(RLIMIT_FSIZE, &saved_);
            limited_ = false;
        }
        QFile::remove(path(QStringLiteral(".filler")));
    }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    bool limited_ = false;
    rlimit saved_{};
};

}  // namespace testing_support
