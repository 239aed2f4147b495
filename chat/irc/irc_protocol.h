// The lines of the client side of the IRC protocol that do not depend on the socket:
// registration, the nick to try when the server refuses one, CTCP requests and their answers,
// and the PONG and QUIT lines.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace irc {

// PASS (when a password is set), NICK and USER; the real name has its control characters
// blanked and is cut to 100 bytes, "Velmora" when nothing is left.
QList<QByteArray> RegistrationLines(const QByteArray& password, const QString& nick,
                                    const QString& realName);

// The nick to try after the server refused `tried` (the `attempt`th refusal). `refused` is true
// for an erroneous nick (432): a nick longer than 9 characters is then taken as too long and
// `maxNickLength` shrinks to 9, a short one as not allowed, and "Guest" is tried. Otherwise
// (in use, collision, unavailable) the wanted nick gets a number. Never `tried` again.
QString NextNick(const QString& wanted, const QString& tried, int attempt, bool refused,
                 int* maxNickLength);
inline constexpr int kMaxNickAttempts = 30;
inline constexpr int kLongestNick = 30;

// A CTCP message: the text between the \x01 marks, split into its command and arguments.
struct CtcpRequest {
    QByteArray command;  // upper-cased
    QByteArray args;
};
// `raw` is a PRIVMSG or NOTICE text starting with \x01.
CtcpRequest ParseCtcp(const QByteArray& raw);
// The NOTICE text answering a request (VERSION, PING, TIME, CLIENTINFO) at `nowUtc`, with its
// \x01 marks; nullopt for the rest (ACTION is shown, not answered; unknown ones are dropped).
std::optional<QByteArray> CtcpAnswer(const CtcpRequest& request, const QDateTime& nowUtc);

// An ERROR before registration that passes: the server throttled a reconnect or has too many
// connections from our address. What its operator would raise, for the user; nullopt for a
// refusal that stands (a ban, a wrong password).
struct PassingRefusal {
    bool throttle = false;  // too soon after the last connection, rather than too many
    QString advice;
};
std::optional<PassingRefusal> PassingRefusalOf(const QString& error);

QByteArray PongLine(const QByteArray& token);
// TOPIC for `channel`, the text blanked of control characters and cut, at a character's
// boundary, to 390 bytes (what servers keep at most).
QByteArray TopicLine(const QString& channel, const QString& text);
// QUIT with the message blanked of control characters and cut to 300 bytes.
QByteArray QuitLine(const QString& message);

}  // namespace irc
