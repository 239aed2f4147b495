#include "chat/irc/channel_roster.h"

#include "chat/irc/irc_numerics.h"
#include "chat/irc/irc_text.h"

#include <algorithm>

namespace irc {

using Kind = RosterEvent::Kind;

QString ChannelRoster::Lower(const QString& text) const {
    return IrcLower(text, mapping_);
}

void ChannelRoster::SetCaseMapping(CaseMapping mapping) {
    if (mapping == mapping_) {
        return;
    }
    mapping_ = mapping;
    for (List* list : {&members_, &pending_}) {
        List rekeyed;
        for (const QString& nick : std::as_const(*list)) {
            rekeyed.insert(Lower(nick), nick);
        }
        *list = rekeyed;
    }
}

bool ChannelRoster::SameNick(const QString& a, const QString& b) const {
    return IrcEquals(a, b, mapping_);
}

bool ChannelRoster::IsMe(const QString& nick) const {
    return IrcEquals(nick, own_, mapping_);
}

bool ChannelRoster::IsOurChannel(QByteArrayView name) const {
    return name == channelBytes_ || IrcEquals(name, channel_, mapping_);
}

std::vector<RosterEvent> ChannelRoster::Take(const IrcMessage& m) {
    std::vector<RosterEvent> events;
    const QByteArray& cmd = m.command;
    const auto from = [&m] { return DecodeNick(m.SourceNick()); };
    const std::optional<Reply> reply = NumericReply(cmd);
    if (cmd == "JOIN") {
        if (IsOurChannel(m.Param(0))) {
            Join(from(), &events);
        }
    } else if (reply == Reply::NamesReply) {
        if (joining_ && IsOurChannel(m.Param(2))) {
            Names(m.Param(3));
        }
    } else if (reply == Reply::EndOfNames) {
        if (joining_ && IsOurChannel(m.Param(1))) {
            NamesEnd(&events);
        }
    } else if (cmd == "PART") {
        if (IsOurChannel(m.Param(0))) {
            Leave(from(), QString(), CleanIncomingText(DecodeIrcBytes(m.Param(1))), &events);
        }
    } else if (cmd == "KICK") {
        if (IsOurChannel(m.Param(0))) {
            Leave(DecodeNick(m.Param(1)), from(), CleanIncomingText(DecodeIrcBytes(m.Param(2))),
                  &events);
        }
    } else if (cmd == "QUIT") {
        Quit(from(), &events);
    } else if (cmd == "NICK") {
        Rename(from(), DecodeNick(m.Param(0)), &events);
    }
    return events;
}

void ChannelRoster::Join(const QString& who, std::vector<RosterEvent>* events) {
    if (IsMe(who)) {
        joining_ = true;
        pending_.clear();
        pending_.insert(Lower(own_), own_);
        return;
    }
    if (joining_) {
        pending_.insert(Lower(who), who);
        return;
    }
    if (!inChannel_ || members_.contains(Lower(who))) {
        return;
    }
    members_.insert(Lower(who), who);
    events->push_back({Kind::Arrived, who, {}, {}});
    events->push_back({Kind::ListChanged, {}, {}, {}});
}

void ChannelRoster::Adopt(const QStringList& members) {
    joining_ = false;
    inChannel_ = true;
    pending_.clear();
    members_.clear();
    for (const QString& nick : members) {
        members_.insert(Lower(nick), nick);
    }
}

void ChannelRoster::Names(const QByteArray& names) {
    // "353 me = #channel :@op +voiced plain"
    for (const QByteArray& raw : names.split(' ')) {
        QString name = DecodeNick(raw);
        while (!name.isEmpty() && QStringLiteral("@+%~&!").contains(name.front())) {
            name.remove(0, 1);
        }
        if (!name.isEmpty()) {
            pending_.insert(Lower(name), name);
        }
    }
}

void ChannelRoster::NamesEnd(std::vector<RosterEvent>* events) {
    joining_ = false;
    inChannel_ = true;
    members_ = pending_;
    pending_.clear();
    events->push_back({Kind::Entered, {}, {}, {}});
}

void ChannelRoster::Leave(const QString& who, const QString& by, const QString& reason,
                          std::vector<RosterEvent>* events) {
    if (!IsMe(who)) {
        Quit(who, events);
        return;
    }
    if (Clear()) {
        events->push_back({Kind::ListChanged, {}, {}, {}});
    }
    events->push_back({Kind::Removed, {}, by, reason});
}

void ChannelRoster::Quit(const QString& who, std::vector<RosterEvent>* events) {
    if (joining_) {
        pending_.remove(Lower(who));
        return;
    }
    const auto it = members_.constFind(Lower(who));
    if (it == members_.constEnd()) {
        return;
    }
    const QString listed = it.value();
    members_.erase(it);
    events->push_back({Kind::Left, listed, {}, {}});
    events->push_back({Kind::ListChanged, {}, {}, {}});
}

void ChannelRoster::Rename(const QString& oldNick, const QString& newNick,
                           std::vector<RosterEvent>* events) {
    if (newNick.isEmpty()) {
        return;
    }
    if (IsMe(oldNick)) {
        RenameIn(&pending_, oldNick, newNick);
        const bool listed = RenameIn(&members_, oldNick, newNick);
        own_ = newNick;
        events->push_back({Kind::OwnNick, newNick, {}, {}});
        if (listed) {
            events->push_back({Kind::ListChanged, {}, {}, {}});
        }
        return;
    }
    if (joining_) {
        RenameIn(&pending_, oldNick, newNick);
        return;
    }
    if (RenameIn(&members_, oldNick, newNick)) {
        events->push_back({Kind::Left, oldNick, {}, {}});
        events->push_back({Kind::Arrived, newNick, {}, {}});
        events->push_back({Kind::ListChanged, {}, {}, {}});
    }
}

bool ChannelRoster::RenameIn(List* list, const QString& oldNick, const QString& newNick) {
    if (!list->remove(Lower(oldNick))) {
        return false;
    }
    list->insert(Lower(newNick), newNick);
    return true;
}

bool ChannelRoster::Clear() {
    joining_ = false;
    inChannel_ = false;
    pending_.clear();
    if (members_.isEmpty()) {
        return false;
    }
    members_.clear();
    return true;
}

QStringList ChannelRoster::Members() const {
    QStringList list = members_.values();
    std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return list;
}

bool ChannelRoster::IsMember(const QString& nick) const {
    return members_.contains(Lower(nick));
}

}  // namespace irc
