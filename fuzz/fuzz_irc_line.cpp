// One line from an IRC server, as the connection reads it: parsed, its sender and parameters
// decoded and cleaned.
#include "chat/irc/irc_message.h"
#include "chat/irc/irc_text.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray line(reinterpret_cast<const char*>(data), qsizetype(size));
    irc::IrcMessage m;
    if (!irc::ParseIrcLine(line, &m)) {
        return 0;
    }
    const QString nick = irc::DecodeIrcBytes(m.SourceNick());
    (void)irc::IsValidNick(nick);
    (void)irc::IrcEquals(nick, irc::IrcLower(nick));
    for (const QByteArray& p : m.params) {
        const QString text = irc::CleanIncomingText(irc::DecodeIrcBytes(p));
        for (QChar c : text) {
            // Cleaned text never holds a control character: nothing can end or add a line.
            if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
                __builtin_trap();
            }
        }
        (void)irc::IsValidChannelName(text);
    }
    return 0;
}
