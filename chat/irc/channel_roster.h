// Who is in our channel, kept from the server's lines: IRC lines in, member events out. No
// socket and no timers, so it can be fed lines directly.
//
// On our own JOIN the list is built afresh from the names replies (353) and taken at their end
// (366); only then are we in the channel. Arrivals, leaves (PART, KICK, QUIT) and nick changes
// of others are events after that; during the names replies they only change the list being
// built. Our own PART or KICK empties the list. Nicks compare by the server's case mapping (RFC
// 1459 until it says otherwise); the list keeps each nick as the server last wrote it.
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
        Arrived,      // `nick` came into the channel (a nick change is a leave and an arrival)
        Left,         // `nick` left it (part, kick or quit)
        ListChanged,  // the member list changed
        Entered,      // we are in the channel and the list is complete
        Removed,      // we left or were kicked (`by` the kicker, empty for a part), `reason`
        OwnNick,      // our nick changed to `nick`
    };
    Kind kind;
    QString nick;
    QString by;
    QString reason;

    friend bool operator==(const RosterEvent&, const RosterEvent&) = default;
};

class ChannelRoster {
public:
    explicit ChannelRoster(QString channel)
        : channel_(std::move(channel)), channelBytes_(channel_.toUtf8()) {}

    void SetOwnNick(const QString& nick) { own_ = nick; }
    // The server's CASEMAPPING; the lists are keyed anew.
    void SetCaseMapping(CaseMapping mapping);
    CaseMapping caseMapping() const { return mapping_; }
    bool SameNick(const QString& a, const QString& b) const;
    bool IsMe(const QString& nick) const;
    bool IsOurChannel(QByteArrayView name) const;
    bool InChannel() const { return inChannel_; }

    // Takes one line from the server and says what it changed. Lines other than JOIN, 353,
    // 366, PART, KICK, QUIT and NICK change nothing.
    std::vector<RosterEvent> Take(const IrcMessage& message);
    // Out of the channel (the connection is gone): the list is emptied. True when it held
    // anyone.
    bool Clear();
    // We are already in the channel with these members (own nick included): for a watcher that
    // starts after the join, so later leaves and quits of those members are known.
    void Adopt(const QStringList& members);

    // The members, own nick included, sorted case-insensitively.
    QStringList Members() const;
    bool IsMember(const QString& nick) const;

private:
    using List = QHash<QString, QString>;  // IRC lower case → nick as shown

    void Join(const QString& who, std::vector<RosterEvent>* events);
    void Names(const QByteArray& names);
    void NamesEnd(std::vector<RosterEvent>* events);
    void Leave(const QString& who, const QString& by, const QString& reason,
               std::vector<RosterEvent>* events);
    void Quit(const QString& who, std::vector<RosterEvent>* events);
    void Rename(const QString& oldNick, const QString& newNick, std::vector<RosterEvent>* events);
    QString Lower(const QString& text) const;
    bool RenameIn(List* list, const QString& oldNick, const QString& newNick);

    QString channel_;
    QByteArray channelBytes_;  // as we sent it: the server mostly names it so
    QString own_;
    CaseMapping mapping_ = CaseMapping::Rfc1459;
    bool joining_ = false;
    bool inChannel_ = false;
    List members_;
    List pending_;  // the list being filled by the names replies while joining
};

}  // namespace irc
