// The numeric replies the connection acts on, by their RFC 1459/2812 names.
#pragma once

#include <QByteArray>

#include <optional>

namespace irc {

enum class Reply : int {
    Welcome = 1,   // RPL_WELCOME: registered; its first parameter is our nick
    ISupport = 5,  // RPL_ISUPPORT: "me TOKEN=value ... :are supported by this server"
    IsOn = 303,    // RPL_ISON: "me :nick nick" (those of the asked nicks that are online)
    // The answer to WHOIS: "me nick ..." each, ended by EndOfWhois.
    WhoisUser = 311,      // "me nick user host * :real name"
    WhoisServer = 312,    // "me nick server :server info"
    WhoisOperator = 313,  // "me nick :is an IRC operator"
    WhoisIdle = 317,      // "me nick seconds signon :seconds idle, signon time"
    EndOfWhois = 318,
    WhoisChannels = 319,  // "me nick :@#op +#voiced #plain"
    WhoisAccount = 330,   // "me nick account :is logged in as"
    NoTopic = 331,        // "me #channel :No topic is set"
    Topic = 332,          // "me #channel :the topic"
    WhoisSecure = 671,    // "me nick :is using a secure connection"
    NamesReply = 353,     // RPL_NAMREPLY: "me = #channel :@op +voiced plain"
    EndOfNames = 366,     // RPL_ENDOFNAMES
    NoSuchChannel = 403,  // ERR_NOSUCHCHANNEL
    TooManyChannels = 405,
    UnknownCommand = 421,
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
    // SASL (IRCv3): logged in and out, nick locked, success, failure, too long, aborted, already
    // logged in, the mechanisms available.
    LoggedIn = 900,
    LoggedOut = 901,
    NickLocked = 902,
    SaslSuccess = 903,
    SaslFail = 904,
    SaslTooLong = 905,
    SaslAborted = 906,
    SaslAlready = 907,
    SaslMechanisms = 908,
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

}  // namespace irc
