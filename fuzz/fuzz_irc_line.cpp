// One line from an IRC server, as the connection reads it: parsed, its sender and parameters
// decoded and cleaned.
#include "irc/irc_message.h"
#include "irc/irc_text.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray line(reinterpret_cast<const char*>(data), qsizetype(size));
    velmora::IrcMessage m;
    if (!velmora::ParseIrcLine(line, &m)) {
        return 0;
    }
    const QString nick = velmora::DecodeIrcBytes(m.SourceNick());
    (void)velmora::IsValidNick(nick);
    (void)velmora::IrcEquals(nick, velmora::IrcLower(nick));
    for (const QByteArray& p : m.params) {
        const QString text = velmora::CleanIncomingText(velmora::DecodeIrcBytes(p));
        for (QChar c : text) {
            // Cleaned text never holds a control character: nothing can end or add a line.
            if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
                __builtin_trap();
            }
        }
        (void)velmora::IsValidChannelName(text);
    }
    return 0;
}
