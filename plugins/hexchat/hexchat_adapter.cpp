/*
 * Runs the link inside HexChat. Start registers the server-line, print and command hooks, restores
 * the remembered channel and serves the link. From then on the hooks refresh the own nick and pass
 * lines into feed_, and Send turns the program's text into a SAY or MSG command run in the
 * channel's tab. Calls that need a particular tab switch HexChat's current context to the channel
 * and back, so the user's tab is left as it was. Descriptors the link server asks for are hooked
 * one per descriptor in watches_, and their readiness reaches server_ through OnFd.
 */
#include "plugins/hexchat/hexchat_adapter.h"

#include <QByteArray>

// The API's calls go through this handle (see hexchat-plugin.h).
#define ph ph_

namespace plugins {

using linkproto::Status;

namespace {

// A null pointer becomes an empty QString, so HexChat's results can be passed straight in without
// a check.
QString Utf8(const char* text) {
    return QString::fromUtf8(text ? text : "");
}

}  // namespace

HexchatLink::HexchatLink(hexchat_plugin* plugin) : ph_(plugin) {}

// Stop runs first, while the hooks are still registered; only then are the event and command hooks
// made in Start removed.
HexchatLink::~HexchatLink() {
    Stop();
    for (hexchat_hook* hook : hooks_) {
        hexchat_unhook(ph, hook);
    }
}

void HexchatLink::Start() {
    hooks_.push_back(hexchat_hook_server(ph, "RAW LINE", HEXCHAT_PRI_NORM, &OnRawLine, this));
    hooks_.push_back(
        hexchat_hook_print(ph, "Your Message", HEXCHAT_PRI_NORM, &OnYourMessage, this));
    hooks_.push_back(hexchat_hook_print(ph, "Your Action", HEXCHAT_PRI_NORM, &OnYourAction, this));
    hooks_.push_back(
        hexchat_hook_print(ph, "Message Send", HEXCHAT_PRI_NORM, &OnMessageSend, this));
    hooks_.push_back(hexchat_hook_command(
        ph, "VELMORA", HEXCHAT_PRI_NORM, &OnCommand,
        "Usage: VELMORA CHANNEL <#name>, the channel the program reads and speaks in "
        "(remembered); VELMORA LISTEN, serve the link again; VELMORA, what is served",
        this));
    // get_str fills the buffer and returns nonzero only when a value was stored; without one, no
    // channel is chosen until the user types /velmora channel.
    char channel[512] = {};
    if (hexchat_pluginpref_get_str(ph, "channel", channel)) {
        Choose(Utf8(channel));
    }
    Listen();
}

void HexchatLink::Choose(const QString& channel) {
    feed_.SetChannel(channel);
    // When the chosen channel's tab is open, the own nick and the current members are taken at
    // once, so later leaves are matched against them; an empty member list is not adopted.
    if (!channel.isEmpty() && ChannelContext()) {
        SyncNick();
        const QStringList users = Users();
        if (!users.isEmpty()) {
            feed_.Adopt(users);
        }
    }
}

hexchat_context* HexchatLink::ChannelContext() const {
    if (feed_.channel().isEmpty()) {
        return nullptr;
    }
    // The server argument is null, so the tab is found by name on any server; the result is null
    // when HexChat has no such tab.
    return hexchat_find_context(ph, nullptr, feed_.channel().toUtf8().constData());
}

QString HexchatLink::CurrentChannel() const {
    return Utf8(hexchat_get_info(ph, "channel"));
}

QStringList HexchatLink::Users() const {
    QStringList users;
    hexchat_context* here = hexchat_get_context(ph);
    hexchat_context* chan = ChannelContext();
    // The "users" list belongs to the current context, so the channel's tab must be made current;
    // this early return comes before any switch, so there is nothing to restore.
    if (!chan || !hexchat_set_context(ph, chan)) {
        return users;
    }
    if (hexchat_list* list = hexchat_list_get(ph, "users")) {
        while (hexchat_list_next(ph, list)) {
            users << Utf8(hexchat_list_str(ph, list, "nick"));
        }
        hexchat_list_free(ph, list);
    }
    hexchat_set_context(ph, here);
    return users;
}

void HexchatLink::SyncNick() {
    feed_.SetOwnNick(Utf8(hexchat_get_info(ph, "nick")));
}

int HexchatLink::OnRawLine(char*[], char* word_eol[], void* self) {
    auto* link = static_cast<HexchatLink*>(self);
    // Lines are ignored until a channel is chosen; word_eol[1] runs from the line's first word to
    // its end.
    if (!link->feed_.channel().isEmpty() && word_eol[1]) {
        link->SyncNick();
        QByteArray line(word_eol[1]);
        // HexChat gives the line as the server sent it, the ':' before the source included
        // (seen with HexChat 2.16). Should one come without it, give it back: no command holds
        // '!' or '.'.
        const QByteArray first = line.left(line.indexOf(' '));
        // Example: "nick!u@h PRIVMSG #c :hi" has '!' in its first word and becomes ":nick!u@h
        // PRIVMSG #c :hi"; "PING :x" is left as it is, and so is a line that starts with tags
        // ('@').
        if (!line.startsWith(':') && !line.startsWith('@') &&
            (first.contains('!') || first.contains('.'))) {
            line.prepend(':');
        }
        link->feed_.TakeIncoming(line);
    }
    // EAT_NONE lets HexChat and other plugins still handle the event; the print hooks below return
    // it too.
    return HEXCHAT_EAT_NONE;
}

int HexchatLink::OnYourMessage(char* word[], void* self) {
    auto* link = static_cast<HexchatLink*>(self);
    link->SyncNick();
    // The line is credited to the tab it was typed in, channel or query; word[2] holds the message
    // text.
    link->feed_.OwnMessage(link->CurrentChannel(), Utf8(word[2]));
    return HEXCHAT_EAT_NONE;
}

int HexchatLink::OnYourAction(char* word[], void* self) {
    auto* link = static_cast<HexchatLink*>(self);
    // Blank actions are dropped before they reach the feed.
    const QString text = Utf8(word[2]).trimmed();
    if (!text.isEmpty()) {
        link->SyncNick();
        link->feed_.OwnMessage(link->CurrentChannel(), text, /*action=*/true);
    }
    return HEXCHAT_EAT_NONE;
}

int HexchatLink::OnMessageSend(char* word[], void* self) {
    auto* link = static_cast<HexchatLink*>(self);
    link->SyncNick();
    // Message Send names its destination in word[1], so the feed gets the target, not the tab that
    // happens to be current.
    link->feed_.OwnMessage(Utf8(word[1]), Utf8(word[2]));
    return HEXCHAT_EAT_NONE;
}

int HexchatLink::OnCommand(char* word[], char*[], void* self) {
    auto* link = static_cast<HexchatLink*>(self);
    // The local ph_ lets the ph macro reach the handle inside this static member.
    hexchat_plugin* const ph_ = link->ph_;
    const QString what = Utf8(word[2]).toLower();
    // "channel" with a missing or empty name falls through to the status print rather than
    // choosing nothing.
    if (what == QLatin1String("channel") && word[3] && word[3][0]) {
        link->Choose(Utf8(word[3]));
        // Stored exactly as typed, so Start restores the same name next time.
        hexchat_pluginpref_set_str(ph, "channel", word[3]);
        hexchat_print(ph, QStringLiteral("velmora: the transcript follows %1")
                              .arg(Utf8(word[3]))
                              .toUtf8()
                              .constData());
    } else if (what == QLatin1String("listen")) {
        link->Listen();
    } else {
        link->Print(link->Status());
    }
    // EAT_ALL keeps HexChat and other plugins from handling the command any further.
    return HEXCHAT_EAT_ALL;
}

int HexchatLink::OnFd(int fd, int, void* self) {
    auto* link = static_cast<HexchatLink*>(self);
    const auto it = link->watches_.find(fd);
    if (it != link->watches_.end()) {
        // Readiness is taken from the flags registered in Watch; the flags HexChat passes in are
        // ignored.
        link->server_.OnReady(fd, it->second.flags & HEXCHAT_FD_READ,
                              it->second.flags & HEXCHAT_FD_WRITE);
    }
    return 1;  // keep the hook; the server unhooks what it no longer watches
}

SendOutcome HexchatLink::Send(int mode, const QString& target, const QString& text) {
    const QString channel = feed_.channel();
    if (auto refused = RefuseSend(channel, mode, target, text)) {
        return *refused;
    }
    hexchat_context* chan = ChannelContext();
    // An empty member list counts as being absent, and so does a failed context switch, since
    // Users then returns nothing.
    if (!chan || Users().isEmpty()) {
        // A null server info means no connection: that is answered as offline, with no warning
        // printed in the chat.
        if (!hexchat_get_info(ph, "server")) {
            return {Status::Offline,
                    QStringLiteral("offline: HexChat is not connected to a server")};
        }
        Warn(QStringLiteral("the program's message was not sent: HexChat is not in %1 (type "
                            "/join %1, or choose another channel with /velmora channel #name)")
                 .arg(channel));
        return NotInChannel(channel);
    }
    hexchat_context* here = hexchat_get_context(ph);
    hexchat_set_context(ph, chan);
    // Example: target " nick1 " and text "hi" give "MSG nick1 hi" for an ESP; anything else gives
    // "SAY hi".
    const QByteArray command =
        mode == linkproto::kModeEsp
            ? QStringLiteral("MSG %1 %2").arg(target.trimmed(), text).toUtf8()
            : QStringLiteral("SAY %1").arg(text).toUtf8();
    // Run in the channel's context, so SAY reaches the channel even while the user looks at
    // another tab; the previous context is put back right after.
    hexchat_command(ph, command.constData());
    hexchat_set_context(ph, here);
    // Sent only means HexChat was given the command; its result is not checked.
    return {Status::Sent, QStringLiteral("sent")};
}

void HexchatLink::Watch(int fd, bool read, bool write) {
    const int flags = (read ? HEXCHAT_FD_READ : 0) | (write ? HEXCHAT_FD_WRITE : 0);
    // operator[] creates an empty entry for a new descriptor, whose null hook forces the hook
    // below.
    FdWatch& w = watches_[fd];
    // A repeat request with the same flags keeps the existing hook.
    if (w.hook && w.flags == flags) {
        return;
    }
    // The flags are fixed when hooking, so a change removes the old hook and hooks anew.
    if (w.hook) {
        hexchat_unhook(ph, w.hook);
    }
    w.flags = flags;
    w.hook = hexchat_hook_fd(ph, fd, flags, &OnFd, this);
}

void HexchatLink::Unwatch(int fd) {
    const auto it = watches_.find(fd);
    if (it != watches_.end()) {
        hexchat_unhook(ph, it->second.hook);
        watches_.erase(it);
    }
}

void HexchatLink::Print(const QString& line) {
    hexchat_print(ph, ("velmora: " + line).toUtf8().constData());
}

// Warnings go out exactly as ordinary lines, with the same "velmora: " prefix.
void HexchatLink::Warn(const QString& message) {
    Print(message);
}

}  // namespace plugins
