/*
 * Drives the SASL PLAIN login as a state machine over Phase. Take dispatches each server line;
 * OnCap and OnList move it from Listing to Requesting to Starting, and the server's "AUTHENTICATE
 * +" moves it to Authenticating. Every ending, whether a numeric, a server lacking support or
 * GiveUp, passes through Finish, which fixes the outcome and wipes the password. After that, Take
 * and GiveUp return empty steps. Steps only carry lines to send; the caller writes them.
 */
#include "chat/irc/sasl_login.h"

#include "chat/irc/irc_text.h"

namespace irc {

namespace {

// Base64 characters per AUTHENTICATE line.
constexpr qsizetype kAuthenticatePiece = 400;

QString ServerText(const IrcMessage& m) {
    // The last parameter holds the server's text; for a message without parameters, value() yields
    // an empty array. It is cleaned of control characters before it reaches a notice.
    return CleanIncomingText(DecodeIrcBytes(m.params.value(m.params.size() - 1)));
}

}  // namespace

SaslLogin::SaslLogin(QString account, QByteArray password)
    : account_(std::move(account)), password_(std::move(password)) {}

QList<QByteArray> SaslLogin::AuthenticateLines(const QByteArray& payload) {
    const QByteArray encoded = payload.toBase64();
    QList<QByteArray> lines;
    for (qsizetype at = 0; at < encoded.size(); at += kAuthenticatePiece) {
        lines.append("AUTHENTICATE " + encoded.mid(at, kAuthenticatePiece));
    }
    // 400 base64 characters make one line plus "AUTHENTICATE +" to mark the end; 401 make two
    // lines and no "+"; an empty payload gives "+" alone.
    if (encoded.size() % kAuthenticatePiece == 0) {
        lines.append("AUTHENTICATE +");
    }
    return lines;
}

SaslLogin::Step SaslLogin::Take(const IrcMessage& m) {
    if (Done()) {
        return {};
    }
    const QByteArray& cmd = m.command;
    if (cmd == "CAP") {
        return OnCap(m);
    }
    if (cmd == "AUTHENTICATE") {
        // The server's empty challenge "+" is only awaited after AUTHENTICATE PLAIN was sent.
        if (phase_ != Phase::Starting || m.Param(0) != "+") {
            return {};
        }
        phase_ = Phase::Authenticating;
        const QByteArray account = account_.toUtf8();
        Step step;
        // PLAIN payload: authorization name, authentication name and password, separated by NUL
        // bytes; the account fills both names.
        step.send = AuthenticateLines(account + '\0' + account + '\0' + password_);
        return step;
    }
    // A welcome while still pending means registration finished without the negotiation
    // completing.
    if (cmd == "001") {
        return GoOnWithout(QStringLiteral("the server answered no capability request"));
    }
    if (cmd == "421" && m.Param(1).toUpper() == "CAP") {
        return GoOnWithout(QStringLiteral("the server does not know capability requests"));
    }
    // 907, already logged in, also counts as success; CAP END lets registration finish.
    if (cmd == "903" || cmd == "907") {
        return Finish(Outcome::LoggedIn, QStringLiteral("Logged in as %1.").arg(account_),
                      {"CAP END"});
    }
    if (cmd == "902" || cmd == "904" || cmd == "905") {
        return Finish(Outcome::Refused,
                      QStringLiteral("The server refused the login to the account %1 (%2). "
                                     "Check the account name and the password file.")
                          .arg(account_, ServerText(m)),
                      {});
    }
    if (cmd == "906") {
        return Finish(Outcome::Refused,
                      QStringLiteral("The login to the account %1 was aborted (%2).")
                          .arg(account_, ServerText(m)),
                      {});
    }
    return {};
}

SaslLogin::Step SaslLogin::OnCap(const IrcMessage& m) {
    // ":server CAP nick SUB [*] :capabilities"
    const QByteArray sub = m.Param(1).toUpper();
    // A multi-line LS (version 302) marks every line but the last with "*" before the list.
    const bool more = m.params.size() >= 4 && m.Param(2) == "*";
    const QList<QByteArray> caps = m.params.value(m.params.size() - 1).split(' ');
    // LS pieces are gathered until the last one arrives, then judged together.
    if (sub == "LS" && phase_ == Phase::Listing) {
        offered_ += caps;
        if (more) {
            return {};
        }
        return OnList(offered_);
    }
    if (phase_ != Phase::Requesting) {
        return {};
    }
    if (sub == "ACK" && caps.contains("sasl")) {
        phase_ = Phase::Starting;
        Step step;
        step.send = {"AUTHENTICATE PLAIN"};
        return step;
    }
    if (sub == "NAK") {
        return GoOnWithout(QStringLiteral("the server refused the login capability"));
    }
    return {};
}

SaslLogin::Step SaslLogin::OnList(const QList<QByteArray>& caps) {
    for (const QByteArray& cap : caps) {
        // "sasl=EXTERNAL,PLAIN" lists mechanisms after the five characters "sasl=". A bare "sasl"
        // names none and is requested as it is, while "sasl=EXTERNAL" alone ends without a login.
        if (cap == "sasl" || cap.startsWith("sasl=")) {
            const QList<QByteArray> mechanisms = cap.mid(5).split(',');
            if (cap.size() > 5 && !mechanisms.contains("PLAIN")) {
                return GoOnWithout(QStringLiteral("the server takes no password logins (PLAIN)"));
            }
            phase_ = Phase::Requesting;
            Step step;
            step.send = {"CAP REQ :sasl"};
            return step;
        }
    }
    return GoOnWithout(QStringLiteral("the server offers no account login (SASL)"));
}

SaslLogin::Step SaslLogin::GiveUp() {
    if (Done()) {
        return {};
    }
    QList<QByteArray> send;
    // "AUTHENTICATE *" aborts an exchange already under way.
    if (phase_ == Phase::Starting || phase_ == Phase::Authenticating) {
        send.append("AUTHENTICATE *");
    }
    send.append("CAP END");
    return Finish(Outcome::WentOn,
                  QStringLiteral("The server did not finish the login to the account %1 in time; "
                                 "going on without logging in.")
                      .arg(account_),
                  send);
}

SaslLogin::Step SaslLogin::GoOnWithout(const QString& why) {
    QList<QByteArray> send;
    // With nothing listed yet, the server never took part in CAP, so there is no negotiation to
    // end.
    if (phase_ != Phase::Listing || offered_.size() > 0) {
        send.append("CAP END");
    }
    return Finish(
        Outcome::WentOn,
        QStringLiteral("Not logged in as %1: %2; going on without logging in.").arg(account_, why),
        send);
}

SaslLogin::Step SaslLogin::Finish(Outcome outcome, const QString& notice, QList<QByteArray> send) {
    outcome_ = outcome;
    // The bytes are overwritten in place before clear drops them.
    password_.fill('\0');
    password_.clear();
    return {std::move(send), notice, outcome};
}

}  // namespace irc
