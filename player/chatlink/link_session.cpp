/*
 * Wraps a ChatLink for the program's use. Start and Stop pair the link's setup and teardown calls,
 * GetAllText and ReadNewText fetch the chat, and the two send wrappers repeat a send while the
 * client answers busy. Each status text the link reports, through the callback installed in Start
 * or one Send makes up, sets status_ and lastStatusText_, which LastStatus, LinkStatus and the
 * failure report read. NoClientLink answers not connected to registration, whole-text reads and
 * sends, and reports that status through onLinkStatus when a send is tried.
 */
#include "player/chatlink/link_session.h"

#include <utility>

namespace chatlink {

LinkSession::LinkSession(ChatLink& link, QString title, Hooks hooks)
    : link_(link), title_(std::move(title)), hooks_(std::move(hooks)) {}

void LinkSession::Start() {
    LinkCallbacks callbacks;
    // The callbacks capture this, so the session must stay alive as long as the link may call
    // them.
    callbacks.onLinkStatus = [this](const QString& status) { OnLinkStatus(status); };
    callbacks.onLinkMessage = [](const QString&, int, const QString&) {};
    callbacks.onAllText = [this](const QString& text) {
        // hooks_.onAllText is looked up on each call rather than copied here, so the swap in
        // ReadNewText redirects it.
        if (hooks_.onAllText) {
            hooks_.onAllText(text);
        }
    };
    link_.InitLink(title_, std::move(callbacks));
    link_.LinkRegister(title_);
}

void LinkSession::Stop() {
    link_.LinkUnregister(title_);
    link_.KillLink();
}

void LinkSession::GetAllText() {
    link_.LinkGetAllText(title_);
}

bool LinkSession::ReadNewText(TranscriptFollower& follower) {
    NewText update;
    // The first try asks for what follows the bytes the follower holds.
    int status = link_.LinkGetNewText(title_, follower.session(), follower.heldBytes(), &update);
    if (status == linkproto::kLinkSent) {
        if (follower.TakeNewText(std::move(update))) {
            return true;
        }
        // Not what was asked for, or cut short: the whole text, read anew.
        update = NewText();
        // An empty session with zero bytes held asks the client for the whole text from the start.
        status = link_.LinkGetNewText(title_, QByteArray(), 0, &update);
        if (status == linkproto::kLinkSent && follower.TakeNewText(std::move(update))) {
            return true;
        }
    }
    // BadRequest is the default answer of a link without LinkGetNewText, so it falls through to
    // LinkGetAllText below.
    if (status != linkproto::kLinkSent && status != linkproto::kLinkBadRequest) {
        return false;  // no client, or it went away: the text held stays
    }
    bool delivered = false;
    const auto previous = hooks_.onAllText;
    // The lambda captures locals by reference; it is only reachable until the old hook is put back
    // after the read.
    hooks_.onAllText = [&](const QString& text) {  // for this read, the text goes to `follower`
        delivered = true;
        follower.TakeWholeText(text);
    };
    link_.LinkGetAllText(title_);
    hooks_.onAllText = previous;
    return delivered;
}

bool LinkSession::SendSpeak(const QString& text) {
    return Send(linkproto::kModeSpeak, QString(), text);
}

bool LinkSession::SendEsp(const QString& target, const QString& text) {
    return Send(linkproto::kModeEsp, target, text);
}

void LinkSession::SetBusyLimits(std::chrono::milliseconds total, std::chrono::milliseconds step) {
    busyTotal_ = total;
    busyStep_ = step;
}

int LinkSession::StatusNumber(const QString& status) {
    int value = 0;
    for (const QChar c : status) {
        // Parsing stops at the first non-digit, as in "6 busy: connecting" giving 6. The cap keeps
        // the next step at most 1000000009, still within int.
        if (c < QLatin1Char('0') || c > QLatin1Char('9') || value > 100000000) {
            break;
        }
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

QString LinkSession::LinkStatus() const {
    return status_ ? QString::number(int(*status_)) : QString();
}

void LinkSession::OnLinkStatus(const QString& status) {
    statusReported_ = true;
    lastStatusText_ = status;
    status_ = linkproto::Status(StatusNumber(status));
}

bool LinkSession::Send(int mode, const QString& target, const QString& text) {
    using std::chrono::milliseconds;
    milliseconds waited{0};
    for (;;) {
        // Cleared so that the check below sees whether this very call reported a status.
        statusReported_ = false;
        const int result = link_.LinkCommunicate(title_, mode, target, text);
        if (!statusReported_) {
            // A link that reports nothing must not leave an earlier "sent" standing.
            OnLinkStatus(QString::number(result) +
                         QStringLiteral(" the chat client reported no status"));
        }
        if (status_ != linkproto::Status::Busy) {
            break;
        }
        // With the default limits of 4000 and 100 ms, a client that stays busy is tried 41 times,
        // at waited 0, 100, and so on up to 4000. The time is counted even when no pause hook is
        // set.
        if (waited >= busyTotal_) {
            break;
        }
        if (hooks_.pause) {
            hooks_.pause(busyStep_);
        }
        waited += busyStep_;
    }
    if (status_ == linkproto::Status::Sent) {
        return true;
    }
    if (hooks_.reportSendFailure) {
        // The explanation that follows the status number.
        qsizetype start = 0;
        // Skips the leading status number, so "6 busy: connecting" leaves "busy: connecting".
        while (start < lastStatusText_.size() && lastStatusText_[start].isDigit()) {
            ++start;
        }
        QString why = lastStatusText_.mid(start).trimmed();
        if (why.isEmpty()) {
            why = QStringLiteral("the chat client answered with status %1").arg(LinkStatus());
        }
        if (status_ == linkproto::Status::Busy) {
            why = QStringLiteral("the chat client stayed busy for %1 seconds (%2)")
                      .arg(busyTotal_.count() / 1000.0)
                      .arg(why);
        }
        hooks_.reportSendFailure(why);
    }
    return false;
}

QString NoClientLink::StatusText() {
    return linkproto::FormatLinkStatus(
        linkproto::Status::NotConnected,
        linkproto::LinkStatusExplanation(linkproto::Status::NotConnected,
                                         QStringLiteral("no chat client is running")));
}

int NoClientLink::InitLink(const QString&, LinkCallbacks callbacks) {
    callbacks_ = std::move(callbacks);
    return linkproto::kLinkNotConnected;
}

int NoClientLink::LinkCommunicate(const QString&, int, const QString&, const QString&) {
    if (callbacks_.onLinkStatus) {
        callbacks_.onLinkStatus(StatusText());
    }
    return linkproto::kLinkNotConnected;
}

}  // namespace chatlink
