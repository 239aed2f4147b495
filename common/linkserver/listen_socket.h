// The chat link's listening socket and its file: the user's own from its first moment, a stale
// file left by a client that is gone replaced, a live client's socket or a file that is not a
// socket never touched, and the file removed again on close only while it is still the one made.
#pragma once

#include <QString>

#include <sys/types.h>

namespace linkserver {

class ListenSocket {
public:
    ListenSocket() = default;
    ~ListenSocket() { Close(); }
    ListenSocket(const ListenSocket&) = delete;
    ListenSocket& operator=(const ListenSocket&) = delete;

    // Listens at `path` on a non-blocking socket; false with *error set when the path is refused
    // or the socket cannot be made.
    bool Open(const QString& path, QString* error);
    // Stops listening and removes the socket file, unless another client has taken the path.
    void Close();

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const QString& path() const { return path_; }

private:
    int fd_ = -1;
    QString path_;
    dev_t device_ = 0;  // the file made, so that another's is never removed
    ino_t inode_ = 0;
};

}  // namespace linkserver
