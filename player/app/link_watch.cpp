/*
 * Wraps a chat link so every operation is passed on to the inner one while the status codes it
 * returns are turned into a link state, and shows that state in a label. WatchedLink records each
 * status through Note, which calls onChanged and then onNoClientChanged only when the state, the
 * presence of a client or the client's words differ. LinkSocketWatch pauses the turn alert's reads
 * while noClient() holds. Meanwhile it watches the socket's folder, or a retry timer, until the
 * socket file exists, then disarms and emits appeared once. LinkMark reads the link's state and
 * detail whenever Refresh is called.
 */
#include "player/app/link_watch.h"

#include "common/linkproto/link_status.h"
#include "player/app/layout.h"
#include "player/app/table_aids.h"
#include "player/app/turn_alert.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>

namespace app {

namespace {

using linkproto::Status;

// Statuses where the client answered at all count as Linked; NotConnected, NoAnswer and any value
// outside the enum fall through to Down.
WatchedLink::State StateOf(int status) {
    switch (Status(status)) {
        case Status::Sent:
        case Status::BadRequest:  // the client answered: only the request was wrong
        case Status::NoSuchAvatar:
        case Status::TooLong:
            return WatchedLink::State::Linked;
        case Status::Offline:
            return WatchedLink::State::Offline;
        case Status::Busy:
            return WatchedLink::State::Busy;
        case Status::NotConnected:
        case Status::NoAnswer:
            break;
    }
    return WatchedLink::State::Down;
}

// The explanation after a status text's number: "busy: still connecting" of "6 busy: ...".
QString Explanation(const QString& statusText) {
    // Skips leading digits, then trims: "6 busy: still connecting" gives start 1 and "busy: still
    // connecting"; text without a leading number comes back whole, trimmed.
    qsizetype start = 0;
    while (start < statusText.size() && statusText[start].isDigit()) {
        ++start;
    }
    return statusText.mid(start).trimmed();
}

}  // namespace

int WatchedLink::InitLink(const QString& title, chatlink::LinkCallbacks callbacks) {
    auto forward = std::move(callbacks.onLinkStatus);
    // The wrappers record the client's status text and whether the whole text arrived before
    // passing each call on, so the caller's own callbacks still run.
    callbacks.onLinkStatus = [this, forward](const QString& status) {
        lastStatusText_ = status;
        if (forward) {
            forward(status);
        }
    };
    auto text = std::move(callbacks.onAllText);
    callbacks.onAllText = [this, text](const QString& all) {
        delivered_ = true;
        if (text) {
            text(all);
        }
    };
    const int status = inner_.InitLink(title, std::move(callbacks));
    Note(status);
    return status;
}

int WatchedLink::LinkRegister(const QString& title) {
    const int status = inner_.LinkRegister(title);
    Note(status);
    return status;
}

int WatchedLink::LinkGetAllText(const QString& title) {
    // Cleared before the inner read, so only text delivered by the onAllText wrapper during this
    // very call counts: text arrived gives Sent; no text with status Sent gives NoAnswer (Down);
    // otherwise the status itself.
    delivered_ = false;
    const int status = inner_.LinkGetAllText(title);
    // The text's arrival is what counts: some clients answer it with a status other than 0.
    NoteRead(delivered_ ? linkproto::kLinkSent
                        : (status == linkproto::kLinkSent ? linkproto::kLinkNoAnswer : status));
    return status;
}

int WatchedLink::LinkGetNewText(const QString& title, const QByteArray& session, qint64 held,
                                chatlink::NewText* out) {
    const int status = inner_.LinkGetNewText(title, session, held, out);
    // A bad-request read is neither counted nor noted; the whole-text read that follows it counts
    // instead.
    if (status != linkproto::kLinkBadRequest) {
        NoteRead(status);
    }
    return status;
}

int WatchedLink::LinkCommunicate(const QString& title, int mode, const QString& target,
                                 const QString& text) {
    // Cleared so the explanation passed to Note comes only from a status callback made during this
    // send.
    lastStatusText_.clear();
    const int status = inner_.LinkCommunicate(title, mode, target, text);
    Note(status, Explanation(lastStatusText_));
    return status;
}

int WatchedLink::LinkUnregister(const QString& title) {
    return inner_.LinkUnregister(title);
}

int WatchedLink::KillLink() {
    return inner_.KillLink();
}

void WatchedLink::NoteRead(int status) {
    ++reads_;
    lastReadStatus_ = status;
    // Only a read whose status is Sent is a success, so ReadFailure names every other status.
    lastReadOk_ = status == linkproto::kLinkSent;
    Note(status);
}

QString WatchedLink::ReadFailure() const {
    if (lastReadOk_) {
        return {};
    }
    return linkproto::LinkStatusName(Status(lastReadStatus_));
}

// A state that is not Linked keeps its detail: a later call with the same state and no words
// returns early and keeps the earlier words, while a change to Linked clears them.
void WatchedLink::Note(int status, const QString& detail) {
    const State state = StateOf(status);
    const bool noClient = Status(status) == Status::NotConnected;
    // Words the client gave stay with the state they explain.
    const QString words = state == State::Linked ? QString() : detail;
    const bool presenceChanged = noClient != noClient_;
    if (state == state_ && !presenceChanged && (words.isEmpty() || words == detail_)) {
        return;
    }
    state_ = state;
    noClient_ = noClient;
    detail_ = words;
    // onChanged runs before onNoClientChanged, so listeners of presence see the mark already
    // refreshed.
    if (onChanged) {
        onChanged();
    }
    if (presenceChanged && onNoClientChanged) {
        onNoClientChanged();
    }
}

LinkSocketWatch::LinkSocketWatch(QString path, QObject* parent)
    : QObject(parent), path_(std::move(path)), watcher_(new QFileSystemWatcher(this)) {
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &LinkSocketWatch::Changed);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &LinkSocketWatch::Changed);
}

// The link's presence callback is replaced here, so only one watch can serve a link.
LinkSocketWatch::LinkSocketWatch(QString path, WatchedLink& link, TurnAlert& alert, QObject* parent)
    : LinkSocketWatch(std::move(path), parent) {
    // Without a client, reading again and again would only find it absent.
    link.onNoClientChanged = [this, &link, &alert] {
        // No client: reads stop and the folder is watched; a client found again, for example by a
        // click's read, ends the watch and resumes reads.
        if (link.noClient()) {
            alert.PauseReads();
            Arm();
        } else {
            Disarm();
            alert.ResumeReads();
        }
    };
    connect(this, &LinkSocketWatch::appeared, &alert, [&alert] {
        alert.ResumeReads();
        alert.CheckNow();
    });
}

// Arming twice does nothing. A socket already present gets one second look after kRetry, through
// Changed, rather than being taken as a client at once.
void LinkSocketWatch::Arm() {
    if (armed_) {
        return;
    }
    armed_ = true;
    Follow();
    if (QFileInfo::exists(path_)) {
        retry_.start(kRetry);
    }
}

void LinkSocketWatch::Disarm() {
    armed_ = false;
    retry_.stop();
    // Removing only when something is watched avoids calling removePaths with an empty list.
    if (const QStringList folders = watcher_->directories(); !folders.isEmpty()) {
        watcher_->removePaths(folders);
    }
}

QString LinkSocketWatch::watchedFolder() const {
    // value(0) yields an empty string when no folder is watched.
    return watcher_->directories().value(0);
}

void LinkSocketWatch::Follow() {
    QString folder = QFileInfo(path_).absolutePath();
    // Climbs until an existing folder or the root: for a socket under a missing runtime folder,
    // its parent is watched until the folder appears.
    while (!QFileInfo(folder).isDir() && folder != QDir::rootPath()) {
        folder = QFileInfo(folder).absolutePath();
    }
    const QStringList watched = watcher_->directories();
    // Already watching exactly this folder: re-adding it would change nothing.
    if (watched == QStringList{folder}) {
        return;
    }
    if (!watched.isEmpty()) {
        watcher_->removePaths(watched);
    }
    if (!watcher_->addPath(folder)) {
        retry_.start(kRetry);  // nothing to be told by: look again now and then
    }
}

// Timer ticks or folder signals that come after disarming are ignored.
void LinkSocketWatch::Changed() {
    if (!armed_) {
        return;
    }
    if (QFileInfo::exists(path_)) {
        // Disarmed before the signal, so a handler that arms again starts a fresh watch and
        // appeared is emitted once per arming.
        Disarm();
        emit appeared();
        return;
    }
    // The folder may have been made (or removed) meanwhile.
    Follow();
}

LinkMark::LinkMark(QWidget* window, const WatchedLink& link) : QLabel(window), link_(link) {
    setObjectName(QStringLiteral("LinkMark"));
    setFont(SansFont(7, false));
    setContentsMargins(2, 0, 0, 0);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    SetColours(this, kLightYellow);
    setGeometry(TableAids::LinkMarkRoom());
    // Refreshed at once so the mark shows the link's current state, Unknown before anything is
    // asked.
    Refresh();
}

QString LinkMark::Caption(WatchedLink::State state) {
    switch (state) {
        case WatchedLink::State::Unknown:
            return QStringLiteral("\u2026 Chat link");
        case WatchedLink::State::Linked:
            return QStringLiteral("\u2713 Chat linked");
        case WatchedLink::State::Busy:
            return QStringLiteral("\u2026 Chat connecting");
        case WatchedLink::State::Offline:
            return QStringLiteral("\u2717 Chat offline");
        case WatchedLink::State::Down:
            break;
    }
    // Down, and any value outside the enum, shows the no-link caption.
    return QStringLiteral("\u2717 No chat link");
}

QString LinkMark::Advice(WatchedLink::State state, const QString& detail) {
    // The client's words in parentheses, e.g. " (still connecting)"; empty detail adds nothing.
    // Unknown and Linked ignore it.
    const QString said = detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(detail);
    switch (state) {
        case WatchedLink::State::Unknown:
            return QStringLiteral("The chat client has not been asked anything yet.");
        case WatchedLink::State::Linked:
            return QStringLiteral("The chat client answers: your moves reach the chat.");
        case WatchedLink::State::Busy:
            return QStringLiteral(
                       "The chat client is still connecting%1. Your moves can be sent once it "
                       "is in the locale.")
                .arg(said);
        case WatchedLink::State::Offline:
            return QStringLiteral(
                       "The chat client is not in the locale%1. Join the dealer's channel in "
                       "the client, then make your move.")
                .arg(said);
        case WatchedLink::State::Down:
            break;
    }
    return QStringLiteral(
               "No chat client answers%1: nothing you do reaches the dealer. Start velmora-client "
               "(or load the Velmora plugin in WeeChat or HexChat); this window finds it by "
               "itself.")
        .arg(said);
}

void LinkMark::Refresh() {
    const WatchedLink::State state = link_.state();
    // Offline and Down draw maroon text; the other states draw dark green.
    const bool bad = state == WatchedLink::State::Offline || state == WatchedLink::State::Down;
    setText(Caption(state));
    SetColours(this, kLightYellow, bad ? kMaroon : QColor(0, 80, 0));
    const QString advice = Advice(state, link_.detail());
    setToolTip(advice);
    setAccessibleName(QStringLiteral("Chat link"));
    setAccessibleDescription(advice);
}

}  // namespace app
