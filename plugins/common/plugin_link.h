// What the WeeChat and HexChat plugins share around the link: its server on the chat client's
// own loop, the transcript their ChatFeed builds, and what the user is told about the link. Each
// plugin adds how its client sends, watches sockets and prints.
#pragma once

#include "common/linkserver/server.h"
#include "plugins/common/chat_feed.h"

#include <QString>

namespace plugins {

class PluginLink : public linkserver::Host {
public:
    PluginLink() = default;
    PluginLink(const PluginLink&) = delete;
    PluginLink& operator=(const PluginLink&) = delete;

    // Serves the link at its default path, and tells the user where, or why not.
    void Listen();
    // What "/velmora" alone says: what is served, for which channel, to which programs.
    QString Status() const;

    const ChatFeed& feed() const { return feed_; }
    const linkserver::Server& server() const { return server_; }

    // linkserver::Host: the feed's transcript, shared in one piece.
    QList<QByteArray> TranscriptPieces() override { return {feed_.Text()}; }
    QByteArray TranscriptSession() override { return feed_.Session(); }
    void Tell(linkserver::Notice, const QString& message) override { Warn(message); }

protected:
    // A line for the user in the chat client, after "velmora: ": news, or a warning.
    virtual void Print(const QString& line) = 0;
    virtual void Warn(const QString& message) = 0;
    // Closes the link. A plugin calls it in its own destructor, since closing unwatches the
    // sockets through it.
    void Stop() { server_.Close(); }

    ChatFeed feed_;
    linkserver::Server server_{*this};
};

}  // namespace plugins
