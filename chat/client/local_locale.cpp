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
    return members_.value(name.toCaseFolded());
}

bool LocalLocale::IsPresent(const QString& name) const {
    return !Present(name).isEmpty();
}

void LocalLocale::Enter(const QString& name) {
    if (name.isEmpty() || IsPresent(name)) {
        return;
    }
    members_.insert(name.toCaseFolded(), name);
    emit arrived(name);
    emit memberAdded(name, QString());
}

void LocalLocale::Leave(const QString& name) {
    const QString present = Present(name);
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

SendResult LocalLocale::SayAs(const QString& name, const QString& text) {
    if (!running_) {
        return {linkproto::kLinkOffline,
                QStringLiteral("offline: the client is not in the locale")};
    }
    const QString line = irc::BlankControls(text);
    emit lineSaid(name, line);
    if (name != ownName_) {
        emit spoken(name, line);
    }
    return Sent();
}

SendResult LocalLocale::EspAs(const QString& from, const QString& to, const QString& text) {
    if (!running_) {
        return {linkproto::kLinkOffline,
                QStringLiteral("offline: the client is not in the locale")};
    }
    const QString target = Present(to.trimmed());
    if (target.isEmpty()) {
        return {linkproto::kLinkNoSuchAvatar,
                QStringLiteral("no such avatar: nobody called \"%1\" is here").arg(to)};
    }
    const QString line = irc::BlankControls(text);
    emit espPassed(from, target, line);
    if (target == ownName_ && from != ownName_) {
        emit espReceived(from, line);
    }
    return Sent();
}

}  // namespace client
