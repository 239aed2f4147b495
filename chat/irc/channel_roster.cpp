/*
 * Keeps the member list of one IRC channel from the server's messages and turns each change into
 * RosterEvents for the caller. Take sends each message to a handler by its command: JOIN, the
 * names replies, PART, KICK, QUIT, NICK and MODE. While our own join is under way (joining_),
 * changes go to pending_, which the names replies fill and the end of names makes the member list.
 * After that, changes edit members_ and yield events. Both lists are keyed by the nick lowered
 * under the server's case mapping. Each entry's modes are bits, one per letter at its position in
 * prefixModes_.
 */
#include "chat/irc/channel_roster.h"

#include "chat/irc/irc_numerics.h"
#include "chat/irc/irc_text.h"

#include <algorithm>

namespace irc {

using Kind = RosterEvent::Kind;

QString ChannelRoster::Lower(const QString& text) const {
    return IrcLower(text, mapping_);
}

// Both lists are rekeyed because a key is Lower(nick) under the mapping; lookups under a new
// mapping would otherwise miss nicks that fold differently.
void ChannelRoster::SetCaseMapping(CaseMapping mapping) {
    if (mapping == mapping_) {
        return;
    }
    mapping_ = mapping;
    for (List* list : {&members_, &pending_}) {
        List rekeyed;
        for (const Entry& entry : std::as_const(*list)) {
            rekeyed.insert(Lower(entry.nick), entry);
        }
        *list = rekeyed;
    }
}

void ChannelRoster::SetPrefixes(QByteArrayView value) {
    // "(ov)@+": as many marks as letters; empty for a server without prefix modes.
    if (value.isEmpty()) {
        value = "()";
    }
    const qsizetype close = value.indexOf(')');
    // The value needs a leading '(', a ')', as many marks after it as letters inside, and at most
    // 32 letters, one bit each of a quint32. For "(ov)@+": close is 3, and 6-3-1 = 2 = 3-1. A
    // value that fails keeps the old set.
    if (!value.startsWith('(') || close < 0 || value.size() - close - 1 != close - 1 ||
        close - 1 > 32) {
        return;
    }
    const QByteArray modes = value.sliced(1, close - 1).toByteArray();
    const QString marks = QString::fromLatin1(value.sliced(close + 1));
    // The same letters keep every bit's meaning, so only the marks may change.
    if (modes == prefixModes_) {
        prefixMarks_ = marks;
        return;
    }
    // Members keep the modes the new set still has; the server names the set before anyone
    // joins, so this is for a server that changes its mind.
    for (List* list : {&members_, &pending_}) {
        for (Entry& entry : *list) {
            quint32 kept = 0;
            // Each old bit moves to its letter's place in the new set. Old "ov" and new "qov": an
            // operator's bit 0 becomes bit 1. A letter the new set lacks is dropped.
            for (qsizetype i = 0; i < prefixModes_.size(); ++i) {
                const qsizetype at = modes.indexOf(prefixModes_.at(i));
                if ((entry.modes >> i & 1) && at >= 0) {
                    kept |= 1u << at;
                }
            }
            entry.modes = kept;
        }
    }
    prefixModes_ = modes;
    prefixMarks_ = marks;
}

void ChannelRoster::SetChannelModes(QByteArrayView value) {
    // "A,B,C,D": lists, settings with an argument, settings with one only when set, flags.
    const QList<QByteArray> kinds = value.toByteArray().split(',');
    // Fewer than four groups leaves the previous values. Letters in the first two groups always
    // take an argument; those in the third take one only when set.
    if (kinds.size() < 4) {
        return;
    }
    argumentModes_ = kinds.at(0) + kinds.at(1);
    argumentWhenSet_ = kinds.at(2);
}

// Bit i gives mark i, lowest first: modes 0b11 with marks "@+" give "@+". Bits past the last mark
// show nothing.
QString ChannelRoster::Marks(quint32 modes) const {
    QString marks;
    for (qsizetype i = 0; modes != 0 && i < prefixMarks_.size(); ++i, modes >>= 1) {
        if (modes & 1) {
            marks += prefixMarks_.at(i);
        }
    }
    return marks;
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
        // Names are read only during our own join, so a later names reply does not change the
        // list. Param(2) is the channel and Param(3) the names.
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
        // QUIT and NICK name no channel, so the nick is looked up in the list.
        Quit(from(), &events);
    } else if (cmd == "NICK") {
        Rename(from(), DecodeNick(m.Param(0)), &events);
    } else if (cmd == "MODE") {
        if (IsOurChannel(m.Param(0))) {
            Mode(m, &events);
        }
    }
    return events;
}

// Our own JOIN starts a fresh pending list holding only us. Others who join while the names come
// in go into it too, so NamesEnd keeps them. Outside the channel others' joins are ignored, and a
// nick already listed gets no second Arrived.
void ChannelRoster::Join(const QString& who, std::vector<RosterEvent>* events) {
    if (IsMe(who)) {
        joining_ = true;
        pending_.clear();
        pending_.insert(Lower(own_), {own_});
        return;
    }
    if (joining_) {
        pending_.insert(Lower(who), {who});
        return;
    }
    if (!inChannel_ || members_.contains(Lower(who))) {
        return;
    }
    members_.insert(Lower(who), {who});
    events->push_back({Kind::Arrived, who, {}, {}, {}, {}});
}

// Sets the list at once, everyone without modes, and yields no events.
void ChannelRoster::Adopt(const QStringList& members) {
    joining_ = false;
    inChannel_ = true;
    pending_.clear();
    members_.clear();
    for (const QString& nick : members) {
        members_.insert(Lower(nick), {nick});
    }
}

void ChannelRoster::Names(const QByteArray& names) {
    // "353 me = #channel :@op +voiced plain", or "@+both" from a server that lists every
    // mode. Marks the server did not name are dropped as well: no nick starts with one.
    for (const QByteArray& word : names.split(' ')) {
        // Leading marks are stripped: a mark the server named sets its bit, and one of "@+%~&!" it
        // did not name is skipped without a bit. "@+ann" under "(ov)@+" gives modes 0b11 and nick
        // "ann".
        QByteArrayView raw = word;
        quint32 modes = 0;
        while (!raw.isEmpty()) {
            const char c = raw.front();
            const qsizetype at = prefixMarks_.indexOf(QLatin1Char(c));
            if (at >= 0) {
                modes |= 1u << at;
            } else if (!QByteArrayView("@+%~&!").contains(c)) {
                break;
            }
            raw = raw.sliced(1);
        }
        if (const qsizetype bang = raw.indexOf('!'); bang >= 0) {
            raw = raw.first(bang);  // "nick!user@host", from a server that sends hosts too
        }
        if (!raw.isEmpty()) {
            const QString name = DecodeNick(raw);
            pending_.insert(Lower(name), {name, modes});
        }
    }
}

// The single Entered event carries no names; the caller reads Members or Listing.
void ChannelRoster::NamesEnd(std::vector<RosterEvent>* events) {
    joining_ = false;
    inChannel_ = true;
    members_ = pending_;
    pending_.clear();
    events->push_back({Kind::Entered, {}, {}, {}, {}, {}});
}

// Someone else's part or kick counts as a quit. Our own clears the list: ListChanged comes only if
// members were dropped, then Removed with who kicked us (empty for a part) and the reason.
void ChannelRoster::Leave(const QString& who, const QString& by, const QString& reason,
                          std::vector<RosterEvent>* events) {
    if (!IsMe(who)) {
        Quit(who, events);
        return;
    }
    if (Clear()) {
        events->push_back({Kind::ListChanged, {}, {}, {}, {}, {}});
    }
    events->push_back({Kind::Removed, {}, by, reason, {}, {}});
}

// During a join the nick only leaves pending. Otherwise Left carries the nick as the list spelled
// it, not as the message did.
void ChannelRoster::Quit(const QString& who, std::vector<RosterEvent>* events) {
    if (joining_) {
        pending_.remove(Lower(who));
        return;
    }
    const auto it = members_.constFind(Lower(who));
    if (it == members_.constEnd()) {
        return;
    }
    const QString listed = it->nick;
    members_.erase(it);
    events->push_back({Kind::Left, listed, {}, {}, {}, {}});
}

void ChannelRoster::Rename(const QString& oldNick, const QString& newNick,
                           std::vector<RosterEvent>* events) {
    if (newNick.isEmpty()) {
        return;
    }
    // Our own rename also updates own_ and yields OwnNick, then goes on to rename our member
    // entry. During a join, others' renames touch only pending.
    const bool me = IsMe(oldNick);
    if (me || joining_) {
        RenameIn(&pending_, oldNick, newNick);
    }
    if (me) {
        own_ = newNick;
        events->push_back({Kind::OwnNick, newNick, {}, {}, {}, {}});
    } else if (joining_) {
        return;
    }
    const auto it = members_.constFind(Lower(oldNick));
    if (it == members_.constEnd()) {
        return;
    }
    const QString listed = it->nick;
    if (const Entry* entry = RenameIn(&members_, oldNick, newNick)) {
        // Renamed carries the new nick, the nick as it was listed, and the member's marks.
        events->push_back({Kind::Renamed, newNick, {}, {}, listed, Marks(entry->modes)});
    }
}

const ChannelRoster::Entry* ChannelRoster::RenameIn(List* list, const QString& oldNick,
                                                    const QString& newNick) {
    const auto it = list->constFind(Lower(oldNick));
    if (it == list->constEnd()) {
        return nullptr;
    }
    // The entry is reinserted under the new key with its modes kept.
    const quint32 modes = it->modes;
    list->erase(it);
    return &*list->insert(Lower(newNick), {newNick, modes});
}

void ChannelRoster::Mode(const IrcMessage& m, std::vector<RosterEvent>* events) {
    // "MODE #channel +o-v+l Ann Bob 20": signs and letters, then the arguments of the letters
    // that take one, in order.
    const QByteArray& letters = m.Param(1);
    // Params 0 and 1 are the channel and the letters, so arguments start at 2. In "+o-v+l Ann Bob
    // 20", o takes Ann, v takes Bob, and l, set while adding, skips 20.
    qsizetype next = 2;
    bool adding = true;
    for (const char c : letters) {
        if (c == '+' || c == '-') {
            adding = c == '+';
            continue;
        }
        const qsizetype bit = prefixModes_.indexOf(c);
        if (bit < 0) {
            // A list, key or limit takes an argument of its own, which is skipped.
            if (argumentModes_.contains(c) || (adding && argumentWhenSet_.contains(c))) {
                ++next;
            }
            continue;
        }
        if (next >= m.params.size()) {
            return;  // a broken line: no nick for the mode
        }
        const QString nick = DecodeNick(m.params.at(next++));
        // During a join, modes change pending entries silently; they appear when the list is
        // entered.
        List& list = joining_ ? pending_ : members_;
        const auto it = list.find(Lower(nick));
        if (it == list.end()) {
            continue;
        }
        const quint32 modes = adding ? it->modes | 1u << bit : it->modes & ~(1u << bit);
        // A mode the member already has, or already lacks, yields no event.
        if (modes == it->modes) {
            continue;
        }
        it->modes = modes;
        if (!joining_) {
            events->push_back({Kind::ModesChanged, it->nick, {}, {}, {}, Marks(modes)});
        }
    }
}

// The result tells whether members were dropped, so a caller reports only a change that happened.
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
    QStringList list;
    list.reserve(members_.size());
    for (const Entry& entry : members_) {
        list.append(entry.nick);
    }
    // Names are sorted without case, and ties are broken by an exact comparison so that "Ann" and
    // "ann" keep a fixed order. This ignores the IRC case mapping.
    std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return list;
}

// Unlike Members, the list is in the list's own order and carries each member's marks.
std::vector<ChannelMember> ChannelRoster::Listing() const {
    std::vector<ChannelMember> list;
    list.reserve(members_.size());
    for (const Entry& entry : members_) {
        list.push_back({entry.nick, Marks(entry.modes)});
    }
    return list;
}

bool ChannelRoster::IsMember(const QString& nick) const {
    return members_.contains(Lower(nick));
}

}  // namespace irc
