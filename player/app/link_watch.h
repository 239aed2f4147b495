// The chat link as the window sees it: a link that passes every operation on to the real one
// and notes how the chat client answered, and the mark at the foot of the table's strip that
// shows it, with a tooltip saying what is wrong and what to do.
#pragma once

#include "player/chatlink/chat_link.h"

#include <QLabel>

#include <functional>

namespace app {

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
    // The client's own words about the last status, when it gave any ("still connecting").
    const QString& detail() const { return detail_; }
    // How many reads of the chat were made, and whether the last one brought text. A read
    // answered "bad request" is followed by a read of the whole text, which counts instead.
    quint64 reads() const { return reads_; }
    bool lastReadOk() const { return lastReadOk_; }
    // Why the last read failed, in words.
    QString ReadFailure() const;

    // Runs whenever the state changes.
    std::function<void()> onChanged;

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
