// The chat link as the window sees it: a link that passes every operation on to the real one
// and notes how the chat client answered, and the mark at the foot of the table's strip that
// shows it, with a tooltip saying what is wrong and what to do.
#pragma once

#include "player/chatlink/chat_link.h"

#include <QLabel>
#include <QTimer>

#include <chrono>
#include <functional>

class QFileSystemWatcher;

namespace app {

class TurnAlert;

class WatchedLink : public chatlink::ChatLink {
public:
    enum class State {
        Unknown,  // nothing asked yet
        Linked,   // the client answers
        Busy,     // the client is still connecting: sends wait
        Offline,  // the client is not in the locale
        Down,     // no client answers, or it did not answer in time
    };

    explicit WatchedLink(chatlink::ChatLink& inner) : inner_(inner) {}

    int InitLink(const QString& title, chatlink::LinkCallbacks callbacks) override;
    int LinkRegister(const QString& title) override;
    int LinkGetAllText(const QString& title) override;
    int LinkCommunicate(const QString& title, int mode, const QString& target,
                        const QString& text) override;
    int LinkUnregister(const QString& title) override;
    int KillLink() override;
    int LinkGetNewText(const QString& title, const QByteArray& session, qint64 held,
                       chatlink::NewText* out) override;

    State state() const { return state_; }
    // No chat client runs: the last operation found nobody at the link's socket (as opposed to
    // a client that is there but did not answer in time).
    bool noClient() const { return noClient_; }
    // The client's own words about the last status, when it gave any ("still connecting").
    const QString& detail() const { return detail_; }
    // How many reads of the chat were made, and whether the last one brought text. A read
    // answered "bad request" is followed by a read of the whole text, which counts instead.
    quint64 reads() const { return reads_; }
    bool lastReadOk() const { return lastReadOk_; }
    // Why the last read failed, in words.
    QString ReadFailure() const;

    // Runs whenever the state changes; the second whenever noClient() changes, after the first.
    std::function<void()> onChanged;
    std::function<void()> onNoClientChanged;

private:
    void Note(int status, const QString& detail = QString());
    void NoteRead(int status);

    chatlink::ChatLink& inner_;
    State state_ = State::Unknown;
    QString detail_;
    QString lastStatusText_;  // from the client's status callback
    int lastReadStatus_ = 0;
    bool delivered_ = false;  // the whole text came during the current read
    quint64 reads_ = 0;
    bool lastReadOk_ = true;
    bool noClient_ = false;
};

// Tells when a chat client may have come while none runs: the link socket's folder changed and
// the socket is there. Made for a window's link and turn alert, it stops the alert's reading
// while the link finds no client and brings it back (with a read at once) when the socket
// appears, or when a click's read finds a client. The system tells of each change in the folder, so
// waiting costs nothing, unlike trying to connect again and again. Where the folder itself is
// missing, the nearest folder above it that exists is watched until the folder is made; where
// nothing can be watched, it looks again every kRetry. A socket already there when the watch starts
// (one left behind by a client that is gone, or one that came just before) is looked at again once
// after kRetry.
class LinkSocketWatch : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kRetry{5};

    explicit LinkSocketWatch(QString path, QObject* parent = nullptr);
    // Serves `link` and `alert`, which must outlive it, as above.
    LinkSocketWatch(QString path, WatchedLink& link, TurnAlert& alert, QObject* parent = nullptr);

    // Starts watching; `appeared` comes once, and the watch stops then.
    void Arm();
    void Disarm();
    bool armed() const { return armed_; }
    const QString& path() const { return path_; }
    // The folder watched now; empty when none.
    QString watchedFolder() const;

signals:
    void appeared();

private:
    // Points the watch at the socket's folder, or the nearest folder above it that exists.
    void Follow();
    void Changed();

    QString path_;
    QFileSystemWatcher* watcher_;
    QTimer retry_;
    bool armed_ = false;
};

// The mark: one line, a shape as well as words, and a tooltip with what to do.
class LinkMark : public QLabel {
    Q_OBJECT
public:
    LinkMark(QWidget* window, const WatchedLink& link);
    // Shows the link's state now.
    void Refresh();

    static QString Caption(WatchedLink::State state);
    static QString Advice(WatchedLink::State state, const QString& detail);

private:
    const WatchedLink& link_;
};

}  // namespace app
