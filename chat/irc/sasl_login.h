// Logging in to an account while registering: IRCv3 capability negotiation (CAP LS 302,
// CAP REQ :sasl) and SASL PLAIN (AUTHENTICATE). No socket and no timers: lines from the server
// in, lines to send and an outcome out.
//
// A server that does not know CAP (421, or a welcome without any CAP answer), one that offers no
// SASL or no PLAIN, or that refuses the capability: registration goes on without a login, and
// the user is told. A refused login (902, 904, 905) or an aborted one (906) ends the attempt, so
// that a wrong password is not tried again and again. The password is only ever put into the
// AUTHENTICATE lines, never into a notice.
#pragma once

#include "chat/irc/irc_message.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace irc {

class SaslLogin {
public:
    enum class Outcome {
        Pending,   // still negotiating
        LoggedIn,  // logged in; registration goes on
        WentOn,    // no login possible here; registration goes on without one
        Refused,   // the server refused the login: stop, the user must act
    };
    struct Step {
        QList<QByteArray> send;
        QString notice;  // a line for the user; empty for none
        Outcome outcome = Outcome::Pending;
    };

    SaslLogin(QString account, QByteArray password);

    // The line that opens the negotiation, sent before NICK and USER.
    static QByteArray FirstLine() { return "CAP LS 302"; }
    bool Done() const { return outcome_ != Outcome::Pending; }
    Outcome outcome() const { return outcome_; }

    // A line from the server while negotiating. Lines that play no part give an empty step.
    Step Take(const IrcMessage& message);
    // The server left the negotiation unanswered too long: it is ended, without a login.
    Step GiveUp();

    // The AUTHENTICATE lines that carry `payload` (base64 in pieces of 400 bytes; "+" after a
    // last piece of exactly 400 bytes, or for an empty payload).
    static QList<QByteArray> AuthenticateLines(const QByteArray& payload);

private:
    enum class Phase { Listing, Requesting, Starting, Authenticating };

    Step OnCap(const IrcMessage& m);
    Step OnList(const QList<QByteArray>& caps);
    Step Finish(Outcome outcome, const QString& notice, QList<QByteArray> send);
    Step GoOnWithout(const QString& why);

    QString account_;
    QByteArray password_;
    Phase phase_ = Phase::Listing;
    Outcome outcome_ = Outcome::Pending;
    QList<QByteArray> offered_;  // capabilities of a CAP LS spread over several lines
};

}  // namespace irc
