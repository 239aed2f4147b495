// The numeric replies the connection acts on, by their RFC 1459/2812 names.
#pragma once

#include <QByteArray>

#include <optional>

namespace velmora {

enum class Reply : int {
    Welcome = 1,          // RPL_WELCOME: registered; its first parameter is our nick
    NamesReply = 353,     // RPL_NAMREPLY: "me = #channel :@op +voiced plain"
    EndOfNames = 366,     // RPL_ENDOFNAMES
    NoSuchChannel = 403,  // ERR_NOSUCHCHANNEL
    TooManyChannels = 405,
    ErroneousNickname = 432,
    NicknameInUse = 433,
    NickCollision = 436,
    UnavailableResource = 437,
    PasswordMismatch = 464,
    YoureBannedCreep = 465,  // K-lined
    ChannelIsFull = 471,
    InviteOnlyChannel = 473,
    BannedFromChannel = 474,
    BadChannelKey = 475,
    BadChannelMask = 476,
    NeedRegisteredNick = 477,
};

// The numeric of a three-digit reply command ("001" is Welcome, unnamed ones keep their
// number); nullopt for a command word.
inline std::optional<Reply> NumericReply(const QByteArray& command) {
    if (command.size() != 3) {
        return std::nullopt;
    }
    int n = 0;
    for (char c : command) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        n = n * 10 + (c - '0');
    }
    return static_cast<Reply>(n);
}

// Error replies are 400 to 599.
inline bool IsErrorReply(Reply reply) {
    const int n = static_cast<int>(reply);
    return n >= 400 && n <= 599;
}

}  // namespace velmora
