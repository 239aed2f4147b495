// Who is in our channel, kept from the server's lines: IRC lines in, member events out. No
// socket and no timers, so it can be fed lines directly.
//
// On our own JOIN the list is built afresh from the names replies (353) and taken at their end
// (366); only then are we in the channel. Arrivals, leaves (PART, KICK, QUIT) and nick changes
// of others are events after that; during the names replies they only change the list being
// built. Our own PART or KICK empties the list. Nicks compare by the server's case mapping (RFC
// 1459 until it says otherwise); the list keeps each nick as the server last wrote it.
//
// Each member keeps its channel modes among the server's prefix modes (ISUPPORT PREFIX, "(ov)@+"
// until it names others): from the marks in front of the names (all of them, for a server that
// sends several), and from MODE lines, several modes with their arguments in one line. Which
// other modes take an argument comes from ISUPPORT CHANMODES. Every event is about one member,
// so whoever shows the list changes one row at a time; only entering the channel and leaving it
// change the list as a whole.
#pragma once

#include "chat/irc/irc_message.h"
#include "chat/irc/irc_text.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace irc {

struct RosterEvent {
    enum class Kind {
        Arrived,       // `nick` came into the channel, with `marks`
        Left,          // `nick` left it (part, kick or quit)
        Renamed,       // `old` is now called `nick`, keeping its `marks`
        ModesChanged,  // `nick` now has `marks`
        ListChanged,   // the member list was emptied as a whole
        Entered,       // we are in the channel and the list is complete
        Removed,       // we left or were kicked (`by` the kicker, empty for a part), `reason`
        OwnNick,       // our nick changed to `nick`
    };
    Kind kind;
    QString nick;
    QString by;
    QString reason;
    QString old;
    // The member's prefix marks ("@+" for an op who is also voiced), highest first.
    QString marks;

    friend bool operator==(const RosterEvent&, const RosterEvent&) = default;
};

// A member as listed: its nick, and the marks of its prefix modes, highest first.
struct ChannelMember {
    QString nick;
    QString marks;

    friend bool operator==(const ChannelMember&, const ChannelMember&) = default;
};

class ChannelRoster {
public:
    explicit ChannelRoster(QString channel)
        : channel_(std::move(channel)), channelBytes_(channel_.toUtf8()) {}

    void SetOwnNick(const QString& nick) { own_ = nick; }
    // The server's CASEMAPPING; the lists are keyed anew.
    void SetCaseMapping(CaseMapping mapping);
    CaseMapping caseMapping() const { return mapping_; }
    // ISUPPORT PREFIX ("(qaohv)~&@%+", highest first) and CHANMODES ("beI,k,l,imnpst"), as the
    // server wrote them. A value that does not parse leaves the setting as it was.
    void SetPrefixes(QByteArrayView value);
    void SetChannelModes(QByteArrayView value);
    // The marks of the prefix modes, highest first ("@+" until the server names others).
    const QString& PrefixMarks() const { return prefixMarks_; }
    bool SameNick(const QString& a, const QString& b) const;
    bool IsMe(const QString& nick) const;
    bool IsOurChannel(QByteArrayView name) const;
    bool InChannel() const { return inChannel_; }

    // Takes one line from the server and says what it changed. Lines other than JOIN, 353,
    // 366, PART, KICK, QUIT, NICK and MODE change nothing.
    std::vector<RosterEvent> Take(const IrcMessage& message);
    // Out of the channel (the connection is gone): the list is emptied. True when it held
    // anyone.
    bool Clear();
    // We are already in the channel with these members (own nick included): for a watcher that
    // starts after the join, so later leaves and quits of those members are known.
    void Adopt(const QStringList& members);

    // The members, own nick included, sorted case-insensitively.
    QStringList Members() const;
    // The same with their marks, in no order.
    std::vector<ChannelMember> Listing() const;
    bool IsMember(const QString& nick) const;

private:
    struct Entry {
        QString nick;       // as shown
        quint32 modes = 0;  // bit i: the i-th prefix mode, the highest first
    };
    using List = QHash<QString, Entry>;  // IRC lower case → the member

    void Join(const QString& who, std::vector<RosterEvent>* events);
    void Names(const QByteArray& names);
    void NamesEnd(std::vector<RosterEvent>* events);
    void Leave(const QString& who, const QString& by, const QString& reason,
               std::vector<RosterEvent>* events);
    void Quit(const QString& who, std::vector<RosterEvent>* events);
    void Rename(const QString& oldNick, const QString& newNick, std::vector<RosterEvent>* events);
    void Mode(const IrcMessage& m, std::vector<RosterEvent>* events);
    QString Lower(const QString& text) const;
    // The entry renamed, or null when `oldNick` is not in the list.
    const Entry* RenameIn(List* list, const QString& oldNick, const QString& newNick);
    QString Marks(quint32 modes) const;

    QString channel_;
    QByteArray channelBytes_;  // as we sent it: the server mostly names it so
    QString own_;
    CaseMapping mapping_ = CaseMapping::Rfc1459;
    bool joining_ = false;
    bool inChannel_ = false;
    QByteArray prefixModes_ = "ov";  // the prefix modes' letters, highest first
    QString prefixMarks_ = QStringLiteral("@+");
    QByteArray argumentModes_ = "beIk";  // other modes that always take an argument
    QByteArray argumentWhenSet_ = "l";   // and those that take one only when set
    List members_;
    List pending_;  // the list being filled by the names replies while joining
};

}  // namespace irc
