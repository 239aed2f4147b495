// Text rules of the IRC side: addresses, decoding, cleaning and nick names.
#pragma once

#include "common/names/case_fold.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace irc {

struct ServerAddress {
    QString host;
    quint16 port = 6667;
};
// "host", "host:port", "[v6addr]:port" or "v6addr"; nullopt when malformed.
std::optional<ServerAddress> ParseServerAddress(const QString& text);

// Bytes from the server: UTF-8 when valid, else Windows-1252.
QString DecodeIrcBytes(QByteArrayView bytes);
// Removes formatting codes (bold, colour with its numbers, reset, ...) and turns every other
// control character into a blank, so the result holds no CR or LF.
QString CleanIncomingText(const QString& text);
// Blanks every control character of text that goes out.
QString BlankControls(const QString& text);
// An action ("/me waves") as the text of a line, for whoever hears the chat as text alone:
// "*waves*".
QString ActionAsText(const QString& action);
// A nick from the server as it is shown and kept: DecodeIrcBytes, with every control character
// made U+FFFD (the replacement character) rather than a blank, so that "Dealer\x07" stays
// visibly another name than "Dealer" wherever blanks at the ends of a name are trimmed.
QString DecodeNick(QByteArrayView bytes);
// Appends CleanIncomingText(DecodeIrcBytes(bytes)) to `out` as UTF-8. Bytes that already are
// UTF-8 without a control character, as nearly every line of chat is, are copied as they stand.
void AppendCleanIncomingUtf8(QByteArray& out, QByteArrayView bytes);

bool IsValidNick(const QString& nick);
// "#name", "&name", "+name" or "!name": 2 to 50 characters, none a blank, control, ',' or ':'.
bool IsValidChannelName(const QString& name);
// How a server compares nicks and channel names (the CASEMAPPING it announces in its 005 reply):
// the fold of common/names, which the player program uses too.
using names::CaseMapping;
using names::CaseMappingNamed;
// Case folding for comparing nicks and channels.
QString IrcLower(const QString& text, CaseMapping mapping = CaseMapping::Rfc1459);
// IrcLower(a, mapping) == IrcLower(b, mapping), without making either.
bool IrcEquals(const QString& a, const QString& b, CaseMapping mapping = CaseMapping::Rfc1459);
// The same for bytes from the server, read as DecodeIrcBytes reads them.
bool IrcEquals(QByteArrayView bytes, const QString& b, CaseMapping mapping = CaseMapping::Rfc1459);
// A valid nick made from `wanted`: characters IRC does not allow become '_', a leading digit or
// '-' gets a letter before it, empty becomes "Guest".
QString MakeValidNick(const QString& wanted);

}  // namespace irc
