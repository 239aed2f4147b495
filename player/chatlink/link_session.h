// The program's use of the chat link: starting and ending it, fetching the whole chat text, and
// the two send wrappers, which repeat a send while the client answers "busy" for a bounded time.
#pragma once

#include "player/chatlink/chat_link.h"
#include "player/chatlink/transcript_follower.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace chatlink {

class LinkSession {
public:
    struct Hooks {
        // The whole chat text, delivered from inside LinkGetAllText.
        std::function<void(const QString& text)> onAllText;
        // Tells the user that a move did not reach the chat; `why` explains it.
        std::function<void(const QString& why)> reportSendFailure;
        // A short wait between repeated sends; the window repaints meanwhile.
        std::function<void(std::chrono::milliseconds)> pause;
    };

    LinkSession(ChatLink& link, QString title, Hooks hooks);

    // InitLink with the three callbacks, then LinkRegister. Results are not examined.
    void Start();
    // LinkUnregister, then KillLink.
    void Stop();
    // LinkGetAllText: onAllText has run when this returns, if the client delivered text.
    void GetAllText();
    // Brings `follower` up to date: only what is new when the client can tell, else the whole
    // text. A client without the read of new text is asked with LinkGetAllText, whose text then
    // goes to `follower` rather than onAllText. True when text was read.
    bool ReadNewText(TranscriptFollower& follower);

    // LinkCommunicate with mode 0 (to the whole locale) or 2 (privately to `target`).
    // True when the client reported the text sent.
    bool SendSpeak(const QString& text);
    bool SendEsp(const QString& target, const QString& text);

    // The last status, the number its text began with; nothing before any.
    std::optional<linkproto::Status> LastStatus() const { return status_; }
    // The same as decimal text ("6", "0"); empty before any.
    QString LinkStatus() const;
    // The whole last status text, explanation included.
    const QString& LastStatusText() const { return lastStatusText_; }

    // How long a send is repeated while the client answers busy, and the pause between tries.
    void SetBusyLimits(std::chrono::milliseconds total, std::chrono::milliseconds step);

    const QString& Title() const { return title_; }

    // The number a status text begins with; 0 when it begins with no number.
    static int StatusNumber(const QString& status);

private:
    bool Send(int mode, const QString& target, const QString& text);
    void OnLinkStatus(const QString& status);

    ChatLink& link_;
    QString title_;
    Hooks hooks_;
    std::optional<linkproto::Status> status_;
    QString lastStatusText_;
    bool statusReported_ = false;
    std::chrono::milliseconds busyTotal_{4000};
    std::chrono::milliseconds busyStep_{100};
};

// A link for when no chat client can be reached: every operation fails at once.
class NoClientLink : public ChatLink {
public:
    static QString StatusText();

    int InitLink(const QString& title, LinkCallbacks callbacks) override;
    int LinkRegister(const QString&) override { return linkproto::kLinkNotConnected; }
    int LinkGetAllText(const QString&) override { return linkproto::kLinkNotConnected; }
    int LinkCommunicate(const QString& title, int mode, const QString& target,
                        const QString& text) override;
    int LinkUnregister(const QString&) override { return linkproto::kLinkNotConnected; }
    int KillLink() override { return linkproto::kLinkSent; }

private:
    LinkCallbacks callbacks_;
};

}  // namespace chatlink
