// The chat link served from inside HexChat: the link's server on HexChat's loop (hook_fd), the
// transcript from HexChat's events for the chosen channel (/velmora channel #name, remembered
// in the plugin's preferences). The server's lines come from the "RAW LINE" hook, before HexChat
// handles them, whole (":nick!user@host PRIVMSG ..."); our own lines from the "Your Message",
// "Your Action" and "Message Send" prints ("Your Message" in a private-message tab is an ESP).
// What the program sends is run as SAY in the channel's tab, or MSG for an ESP, so it shows as
// the user's own line.
//
// Everything goes through the hexchat_plugin handle, so a test can drive it with a handle of
// its own.
#pragma once

#include "plugins/common/plugin_link.h"
#include "plugins/common/send_rules.h"

#include <hexchat-plugin.h>

#include <QString>

#include <map>

namespace plugins {

class HexchatLink : public PluginLink {
public:
    explicit HexchatLink(hexchat_plugin* ph);
    ~HexchatLink() override;

    // Hooks the events and the command, and serves the link.
    void Start();
    void Choose(const QString& channel);

    // linkserver::Host
    SendOutcome Send(int mode, const QString& target, const QString& text) override;
    void Watch(int fd, bool read, bool write) override;
    void Unwatch(int fd) override;

private:
    void Print(const QString& line) override;
    void Warn(const QString& message) override;

    struct FdWatch {
        hexchat_hook* hook = nullptr;
        int flags = 0;
    };

    static int OnRawLine(char* word[], char* word_eol[], void* self);
    static int OnYourMessage(char* word[], void* self);
    static int OnYourAction(char* word[], void* self);
    static int OnMessageSend(char* word[], void* self);
    static int OnCommand(char* word[], char* word_eol[], void* self);
    static int OnFd(int fd, int flags, void* self);

    hexchat_context* ChannelContext() const;
    QString CurrentChannel() const;
    QStringList Users() const;
    void SyncNick();

    hexchat_plugin* ph_;
    std::map<int, FdWatch> watches_;
    std::vector<hexchat_hook*> hooks_;
};

}  // namespace plugins
