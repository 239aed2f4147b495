/*
 * Simulates a locale inside the process. members_ maps each case-folded name to the name as it
 * entered, and running_ gates speech, ESPs, renames, topic changes and whois. Start adds the
 * user's own name, while Stop only clears running_, so members stay listed across a stop.
 * Everything said and every ESP goes out through lineSaid and espPassed for the in-process
 * avatars, and reaches the user as heard only when another avatar speaks or an ESP is addressed to
 * the user.
 */
#include "chat/client/local_locale.h"

#include "chat/irc/irc_text.h"
#include "common/linkproto/link_status.h"

#include <algorithm>

namespace client {

namespace {

SendResult Sent() {
    return {linkproto::kLinkSent, QStringLiteral("sent")};
}

}  // namespace

LocalLocale::LocalLocale(QString ownName, QObject* parent)
    : LocaleBackend(parent), ownName_(std::move(ownName)) {}

void LocalLocale::Start() {
    // A second Start does nothing, so no duplicate membersChanged or stateChanged is emitted.
    if (running_) {
        return;
    }
    running_ = true;
    members_.insert(ownName_.toCaseFolded(), ownName_);
    emit membersChanged();
    emit stateChanged();
}

void LocalLocale::Stop() {
    running_ = false;
    emit stateChanged();
}

QString LocalLocale::StateText() const {
    return running_ ? QStringLiteral("In the practice locale as %1").arg(ownName_)
                    : QStringLiteral("Not in the locale");
}

QStringList LocalLocale::Members() const {
    // Members is sorted case-insensitively; Listing below keeps the hash's arbitrary order.
    QStringList names = members_.values();
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

QList<Member> LocalLocale::Listing() const {
    QList<Member> list;
    list.reserve(members_.size());
    for (const QString& name : members_) {
        list.append({name, QString()});
    }
    return list;
}

QString LocalLocale::Present(const QString& name) const {
    // Empty means absent; IsPresent relies on Enter never storing an empty name.
    return members_.value(name.toCaseFolded());
}

bool LocalLocale::IsPresent(const QString& name) const {
    return !Present(name).isEmpty();
}

void LocalLocale::Enter(const QString& name) {
    // Presence compares without case, so "ann" is ignored while "Ann" is here.
    if (name.isEmpty() || IsPresent(name)) {
        return;
    }
    members_.insert(name.toCaseFolded(), name);
    emit arrived(name);
    emit memberAdded(name, QString());
}

void LocalLocale::Leave(const QString& name) {
    const QString present = Present(name);
    // The user's own name cannot be made to leave; left and memberRemoved carry the stored
    // spelling, not the argument's.
    if (present.isEmpty() || present == ownName_) {
        return;
    }
    members_.remove(present.toCaseFolded());
    emit left(present);
    emit memberRemoved(present);
}

SendResult LocalLocale::Say(const QString& text) {
    return SayAs(ownName_, text);
}

SendResult LocalLocale::Esp(const QString& to, const QString& text) {
    return EspAs(ownName_, to, text);
}

SendResult LocalLocale::Running() const {
    if (!running_) {
        return {linkproto::kLinkOffline,
                QStringLiteral("offline: the client is not in the locale")};
    }
    return Sent();
}

SendResult LocalLocale::Act(const QString& text) {
    // An action that is empty after blanking and trimming is refused only while running; offline,
    // SayAs reports offline instead.
    const QString action = irc::BlankControls(text).trimmed();
    if (running_ && action.isEmpty()) {
        return {linkproto::kLinkBadRequest, QStringLiteral("bad request: the action is empty")};
    }
    return SayAs(ownName_, irc::ActionAsText(action));
}

SendResult LocalLocale::Rename(const QString& name) {
    if (const SendResult r = Running(); r.status != linkproto::kLinkSent) {
        return r;
    }
    const QString wanted = name.trimmed();
    if (!irc::IsValidNick(wanted)) {
        return {
            linkproto::kLinkBadRequest,
            QStringLiteral("bad request: \"%1\" cannot be a name").arg(irc::BlankControls(name))};
    }
    // Example: with own name "Me", renaming to "me" finds holder "Me", which is the user, so
    // changing only the case is allowed.
    const QString holder = Present(wanted);
    if (!holder.isEmpty() && holder != ownName_) {
        return {linkproto::kLinkBadRequest,
                QStringLiteral("bad request: %1 is here already").arg(holder)};
    }
    const QString old = ownName_;
    // The old key is removed before inserting, because a case-only rename shares the same folded
    // key.
    members_.remove(old.toCaseFolded());
    ownName_ = wanted;
    members_.insert(ownName_.toCaseFolded(), ownName_);
    emit memberRenamed(old, ownName_);
    emit stateChanged();
    emit notice(QStringLiteral("You are now known as %1.").arg(ownName_));
    return Sent();
}

SendResult LocalLocale::SetTopic(const QString& text) {
    if (const SendResult r = Running(); r.status != linkproto::kLinkSent) {
        return r;
    }
    const QString topic = irc::BlankControls(text).trimmed();
    // topicChanged fires only on a real change, but the notice is given on every call, even a
    // repeat.
    if (topic != topic_) {
        topic_ = topic;
        emit topicChanged(topic_);
    }
    emit notice(topic_.isEmpty()
                    ? QStringLiteral("%1 cleared the topic.").arg(ownName_)
                    : QStringLiteral("%1 changed the topic to: %2").arg(ownName_, topic_));
    return Sent();
}

SendResult LocalLocale::Whois(const QString& name) {
    if (const SendResult r = Running(); r.status != linkproto::kLinkSent) {
        return r;
    }
    // The looked-up name is trimmed; the echoed form is also control-blanked so the notice shows
    // it safely.
    const QString present = Present(name.trimmed());
    const QString shown = irc::BlankControls(name.trimmed());
    if (present.isEmpty()) {
        emit notice(QStringLiteral("[%1] No such avatar in the practice locale.").arg(shown));
    } else if (present == ownName_) {
        emit notice(QStringLiteral("[%1] you, in the practice locale").arg(present));
    } else {
        emit notice(QStringLiteral("[%1] a practice avatar, played by this client").arg(present));
    }
    emit notice(QStringLiteral("[%1] End of WHOIS").arg(present.isEmpty() ? shown : present));
    return Sent();
}

void LocalLocale::Quit(const QString&) {
    Stop();
    // The reason is ignored; quitDone is queued so it arrives after Quit returns, as with the IRC
    // backend.
    QMetaObject::invokeMethod(this, &LocaleBackend::quitDone, Qt::QueuedConnection);
}

SendResult LocalLocale::SayAs(const QString& name, const QString& text) {
    if (!running_) {
        return {linkproto::kLinkOffline,
                QStringLiteral("offline: the client is not in the locale")};
    }
    const QString line = irc::BlankControls(text);
    emit lineSaid(name, line);
    // Only other avatars' speech goes to heard; the user's own lines still go out through
    // lineSaid.
    if (name != ownName_) {
        emit heard({linkproto::TranscriptKind::Speech, false, name, line});
    }
    return Sent();
}

SendResult LocalLocale::EspAs(const QString& from, const QString& to, const QString& text) {
    if (!running_) {
        return {linkproto::kLinkOffline,
                QStringLiteral("offline: the client is not in the locale")};
    }
    // The target resolves to its stored spelling; the error quotes the argument as given.
    const QString target = Present(to.trimmed());
    if (target.isEmpty()) {
        return {linkproto::kLinkNoSuchAvatar,
                QStringLiteral("no such avatar: nobody called \"%1\" is here").arg(to)};
    }
    const QString line = irc::BlankControls(text);
    emit espPassed(from, target, line);
    // An ESP reaches heard only when it is to the user from someone else.
    if (target == ownName_ && from != ownName_) {
        emit heard({linkproto::TranscriptKind::EspFrom, false, from, line});
    }
    return Sent();
}

}  // namespace client
