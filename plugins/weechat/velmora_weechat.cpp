// The chat link served from inside WeeChat: load with /plugin load velmora.so, then choose the
// channel with /velmora channel #name (remembered in plugins.var.velmora.*).
//
// Everything runs on WeeChat's own loop: the link's sockets are watched with hook_fd, the
// transcript follows the server's lines (irc_in_* signals, before WeeChat handles them, so our
// nick is still the one the line speaks of) and our own messages (irc_out1_privmsg). What the
// program sends is run as /msg in the channel's buffer, so it shows there as the user's own line.
#include "plugins/common/plugin_link.h"
#include "plugins/common/send_rules.h"

#include <weechat/weechat-plugin.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <map>
#include <memory>

// WeeChat finds these by name; everything else stays inside the plugin.
#pragma GCC visibility push(default)
extern "C" {
WEECHAT_PLUGIN_NAME("velmora")
WEECHAT_PLUGIN_DESCRIPTION("Serves the Velmora chat link to Rodir Edozaz")
WEECHAT_PLUGIN_AUTHOR("Rodir Edozaz")
WEECHAT_PLUGIN_VERSION("1.0")
WEECHAT_PLUGIN_LICENSE("GPL3")
}
#pragma GCC visibility pop

// The WeeChat API macros reach WeeChat through this global, so weechat_plugin_init must set it
// before any weechat_* call.
struct t_weechat_plugin* weechat_plugin = nullptr;

namespace {

using linkproto::Status;
using plugins::SendOutcome;

// The returned string is owned by the caller, so it is copied into a QString and then freed; a
// null result gives an empty QString.
QString Info(const char* name, const QString& arguments) {
    char* value = weechat_info_get(name, arguments.toUtf8().constData());
    const QString text = value ? QString::fromUtf8(value) : QString();
    std::free(value);
    return text;
}

class WeechatLink : public plugins::PluginLink {
public:
    // Stop runs before the members go away.
    ~WeechatLink() override { Stop(); }

    void Start() {
        // Either setting may be unset: an empty server means any server, and an empty channel
        // leaves the transcript idle, since OnServerLine ignores lines until a channel is chosen.
        const char* channel = weechat_config_get_plugin("channel");
        const char* server = weechat_config_get_plugin("server");
        Choose(QString::fromUtf8(server ? server : ""), QString::fromUtf8(channel ? channel : ""));
        Listen();
    }

    // `server` empty: the channel of that name on any server.
    void Choose(const QString& server, const QString& channel) {
        // The server is set before the lookup below, so FindChannel searches only the chosen
        // server.
        serverName_ = server;
        feed_.SetChannel(channel);
        if (channel.isEmpty()) {
            return;
        }
        // Already in the channel: its members now, so their leaves are known.
        void* chan = FindChannel();
        // A channel still listed but marked as parted holds stale members, so they are not
        // adopted.
        if (chan && !weechat_hdata_integer(channelData(), chan, "part")) {
            QStringList members;
            struct t_hdata* nicks = weechat_hdata_get("irc_nick");
            // Walks the channel's linked list of nicks through the irc_nick hdata until the next
            // pointer is null.
            for (void* n = weechat_hdata_pointer(channelData(), chan, "nicks"); n;
                 n = weechat_hdata_pointer(nicks, n, "next_nick")) {
                members << QString::fromUtf8(weechat_hdata_string(nicks, n, "name"));
            }
            // FindChannel has just set serverOf_, so the own nick is the one on the server where
            // the channel was found.
            feed_.SetOwnNick(Info("irc_nick", serverOf_));
            feed_.Adopt(members);
        }
    }

    int OnCommand(struct t_gui_buffer* buffer, int argc, char** argv) {
        const QString what = argc > 1 ? QString::fromUtf8(argv[1]) : QString();
        // Exactly one word must follow "channel"; any other count falls through to the error
        // return.
        if (what == QLatin1String("channel") && argc == 3) {
            const QString channel = QString::fromUtf8(argv[2]);
            // The server comes from the buffer the command is typed in; a buffer with no such
            // local variable gives an empty string, meaning any server.
            const char* server = weechat_buffer_get_string(buffer, "localvar_server");
            const QString where = QString::fromUtf8(server ? server : "");
            Choose(where, channel);
            // Both values are stored, so Start chooses the same channel on the same server after a
            // restart.
            weechat_config_set_plugin("channel", argv[2]);
            weechat_config_set_plugin("server", where.toUtf8().constData());
            // Example: "/velmora channel #c" typed in a buffer of server srv prints "the
            // transcript follows #c on srv"; with no server the last two parts are empty.
            weechat_printf(nullptr, "velmora: the transcript follows %s%s%s", argv[2],
                           where.isEmpty() ? "" : " on ", where.toUtf8().constData());
            return WEECHAT_RC_OK;
        }
        if (what == QLatin1String("listen") && argc == 2) {
            Listen();
            return WEECHAT_RC_OK;
        }
        // A bare /velmora prints the status; every other form returns WEECHAT_RC_ERROR.
        if (argc == 1) {
            Print(Status());
            return WEECHAT_RC_OK;
        }
        return WEECHAT_RC_ERROR;
    }

    void OnServerLine(const char* signal, const char* line, bool incoming) {
        const QString name = QString::fromUtf8(signal);
        // The signal name has the server before the comma: "srv,irc_in_privmsg" gives "srv".
        const QString server = name.left(name.indexOf(QLatin1Char(',')));
        // Lines are skipped while no channel is chosen or when they come from a server other than
        // the chosen one; with no server chosen, every server's lines reach the feed.
        if (!line || feed_.channel().isEmpty() ||
            (!serverName_.isEmpty() && server != serverName_)) {
            return;
        }
        // The own nick is refreshed from the line's own server before each line, so the feed
        // compares against the nick on that server.
        feed_.SetOwnNick(Info("irc_nick", server));
        if (incoming) {
            feed_.TakeIncoming(QByteArray(line));
        } else {
            feed_.TakeOutgoing(QByteArray(line));
        }
    }

    void OnFd(int fd) {
        const auto it = watches_.find(fd);
        if (it != watches_.end()) {
            // FdCallback passes only the descriptor, so readiness is reported from the flags
            // registered in Watch.
            server_.OnReady(fd, it->second.read, it->second.write);
        }
    }

    // linkserver::Host
    SendOutcome Send(int mode, const QString& target, const QString& text) override {
        const QString channel = feed_.channel();
        if (auto refused = plugins::RefuseSend(channel, mode, target, text)) {
            return *refused;
        }
        void* chan = FindChannel();
        // A missing channel, one marked as parted and one with no members all count as not being
        // in it.
        if (!chan || weechat_hdata_integer(channelData(), chan, "part") ||
            weechat_hdata_integer(channelData(), chan, "nicks_count") == 0) {
            bool connecting = false;
            const bool connected = AnyServerConnected(&connecting);
            // While a chosen server is still connecting or waiting to reconnect the answer is
            // busy, so the program may try again; with nothing in progress it is offline.
            if (!connected) {
                return connecting
                           ? SendOutcome{Status::Busy,
                                         QStringLiteral("busy: still connecting to the server")}
                           : SendOutcome{Status::Offline,
                                         QStringLiteral("offline: WeeChat is not connected "
                                                        "to a server")};
            }
            const SendOutcome outcome = plugins::NotInChannel(channel);
            // The chat gets the longer warning that names both ways out; the program gets
            // NotInChannel's shorter text.
            Warn(QStringLiteral("the program's message was not sent: WeeChat is not in %1 (type "
                                "/join %1, or choose another channel with /velmora channel "
                                "#name)")
                     .arg(channel));
            return outcome;
        }
        auto* buffer =
            static_cast<struct t_gui_buffer*>(weechat_hdata_pointer(channelData(), chan, "buffer"));
        // An ESP goes to the trimmed nick and anything else to the chosen channel; -server names
        // where the channel was found, so the right connection is used when several servers have a
        // channel of that name.
        const QString to = mode == linkproto::kModeEsp ? target.trimmed() : channel;
        // Example: server srv, channel #c and text "hi" give "/msg -server srv #c hi".
        const QByteArray command =
            QStringLiteral("/msg -server %1 %2 %3").arg(serverOf_, to, text).toUtf8();
        // Any return code other than WEECHAT_RC_OK is answered as busy rather than offline.
        if (weechat_command(buffer, command.constData()) != WEECHAT_RC_OK) {
            return {Status::Busy, QStringLiteral("busy: WeeChat did not take the message")};
        }
        return {Status::Sent, QStringLiteral("sent")};
    }

    void Watch(int fd, bool read, bool write) override;
    void Unwatch(int fd) override {
        const auto it = watches_.find(fd);
        if (it != watches_.end()) {
            // The hook pointer lives only in this entry, so it is unhooked before the entry is
            // erased.
            weechat_unhook(it->second.hook);
            watches_.erase(it);
        }
    }

private:
    void Print(const QString& line) override {
        weechat_printf(nullptr, "velmora: %s", line.toUtf8().constData());
    }
    void Warn(const QString& message) override {
        // weechat_prefix("error") puts WeeChat's error prefix before the text, so warnings stand
        // apart from Print's lines.
        weechat_printf(nullptr, "%svelmora: %s", weechat_prefix("error"),
                       message.toUtf8().constData());
    }

    struct FdWatch {
        struct t_hook* hook = nullptr;
        bool read = false;
        bool write = false;
    };

    // The hdata is looked up by name on every call, not kept.
    static struct t_hdata* serverData() { return weechat_hdata_get("irc_server"); }
    static struct t_hdata* channelData() { return weechat_hdata_get("irc_channel"); }

    // The chosen channel on the chosen server (on any server when none is chosen); its server's
    // name is left in serverOf_.
    void* FindChannel() {
        const QString channel = feed_.channel();
        struct t_hdata* servers = serverData();
        struct t_hdata* channels = channelData();
        if (!servers || !channels) {
            return nullptr;
        }
        // Walks the servers and then each server's channels in list order; the first match wins,
        // so with no server chosen, a channel joined on two servers resolves to the earlier one.
        for (void* s = weechat_hdata_get_list(servers, "irc_servers"); s;
             s = weechat_hdata_pointer(servers, s, "next_server")) {
            const QString name = QString::fromUtf8(weechat_hdata_string(servers, s, "name"));
            if (!serverName_.isEmpty() && name != serverName_) {
                continue;
            }
            for (void* c = weechat_hdata_pointer(servers, s, "channels"); c;
                 c = weechat_hdata_pointer(channels, c, "next_channel")) {
                const char* cname = weechat_hdata_string(channels, c, "name");
                // Case is ignored, so "#Chan" matches "#chan".
                if (cname && QString::fromUtf8(cname).compare(channel, Qt::CaseInsensitive) == 0) {
                    // serverOf_ is written only on a match; when nothing is found it keeps its
                    // last value.
                    serverOf_ = name;
                    return c;
                }
            }
        }
        return nullptr;
    }

    bool AnyServerConnected(bool* connecting) {
        struct t_hdata* servers = serverData();
        bool connected = false;
        // Only the chosen server is examined, or every server when none is chosen; Send checks
        // connected before it looks at connecting.
        for (void* s = weechat_hdata_get_list(servers, "irc_servers"); s;
             s = weechat_hdata_pointer(servers, s, "next_server")) {
            const QString name = QString::fromUtf8(weechat_hdata_string(servers, s, "name"));
            if (!serverName_.isEmpty() && name != serverName_) {
                continue;
            }
            if (weechat_hdata_integer(servers, s, "is_connected")) {
                connected = true;
            } else if (weechat_hdata_pointer(servers, s, "hook_connect") ||
                       weechat_hdata_integer(servers, s, "sock") >= 0 ||
                       weechat_hdata_time(servers, s, "reconnect_start") > 0) {
                // Connecting, waiting for the server's welcome, or about to try again.
                *connecting = true;
            }
        }
        return connected;
    }

    QString serverName_;  // chosen; empty for any
    QString serverOf_;    // where the channel was last found
    std::map<int, FdWatch> watches_;
};

// The callbacks below check it for null, so a call arriving while no link exists does nothing.
std::unique_ptr<WeechatLink> plugin_link;

int FdCallback(const void*, void*, int fd) {
    if (plugin_link) {
        plugin_link->OnFd(fd);
    }
    // Returning OK keeps the fd hook; only Unwatch removes it.
    return WEECHAT_RC_OK;
}

void WeechatLink::Watch(int fd, bool read, bool write) {
    FdWatch& w = watches_[fd];
    // An unchanged request keeps its hook; any change replaces it, since the read and write flags
    // are given only when hooking.
    if (w.hook && w.read == read && w.write == write) {
        return;
    }
    if (w.hook) {
        weechat_unhook(w.hook);
    }
    w.read = read;
    w.write = write;
    // No exception watching and no callback pointer or data: the callback finds the link through
    // plugin_link.
    w.hook = weechat_hook_fd(fd, read ? 1 : 0, write ? 1 : 0, 0, &FdCallback, nullptr, nullptr);
}

int CommandCallback(const void*, void*, struct t_gui_buffer* buffer, int argc, char** argv,
                    char**) {
    // With no link the command is accepted and does nothing.
    return plugin_link ? plugin_link->OnCommand(buffer, argc, argv) : WEECHAT_RC_OK;
}

int IncomingCallback(const void*, void*, const char* signal, const char*, void* data) {
    if (plugin_link) {
        // The signal data is the raw line; a null line is ignored by OnServerLine.
        plugin_link->OnServerLine(signal, static_cast<const char*>(data), true);
    }
    return WEECHAT_RC_OK;
}

int OutgoingCallback(const void*, void*, const char* signal, const char*, void* data) {
    if (plugin_link) {
        plugin_link->OnServerLine(signal, static_cast<const char*>(data), false);
    }
    return WEECHAT_RC_OK;
}

}  // namespace

#pragma GCC visibility push(default)
extern "C" {

int weechat_plugin_init(struct t_weechat_plugin* plugin, int, char**) {
    // Set first, since every weechat_* call below goes through it.
    weechat_plugin = plugin;
    // The link exists before any hook is made, so no callback finds plugin_link empty while the
    // plugin is loaded.
    plugin_link = std::make_unique<WeechatLink>();
    weechat_hook_command("velmora", "Serve the Velmora chat link to Rodir Edozaz",
                         "channel <#name> || listen",
                         "channel: the channel whose conversation the program reads and where it "
                         "speaks (on the server of the buffer you type it in; remembered)\n"
                         " listen: serve the link again (after another client stopped serving "
                         "it)\n\nWithout arguments: what is served, for which channel and program.",
                         "channel %(irc_channels) || listen", &CommandCallback, nullptr, nullptr);
    // The wildcard matches every server and every incoming command; of the outgoing lines, only
    // PRIVMSG is heard.
    weechat_hook_signal("*,irc_in_*", &IncomingCallback, nullptr, nullptr);
    weechat_hook_signal("*,irc_out1_privmsg", &OutgoingCallback, nullptr, nullptr);
    // Start runs last, after the command and signals are hooked.
    plugin_link->Start();
    return WEECHAT_RC_OK;
}

int weechat_plugin_end(struct t_weechat_plugin*) {
    plugin_link.reset();  // closes the programs' connections and removes the socket
    return WEECHAT_RC_OK;
}

}  // extern "C"
#pragma GCC visibility pop
