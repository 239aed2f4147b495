// The locale as an IRC channel, through one IrcConnection.
#pragma once

#include "chat/client/locale_backend.h"
#include "chat/irc/irc_connection.h"

#include <memory>

namespace client {

class IrcBackend : public LocaleBackend {
    Q_OBJECT
public:
    explicit IrcBackend(irc::IrcConnection::Settings settings, QObject* parent = nullptr);
    ~IrcBackend() override;

    void Start() override;
    void Stop() override;
    QString OwnName() const override;
    QStringList Members() const override;
    QList<Member> Listing() const override;
    QString MarkOrder() const override;
    QString StateText() const override;
    SendResult Say(const QString& text) override;
    SendResult Esp(const QString& to, const QString& text) override;
    SendResult Act(const QString& text) override;
    SendResult Rename(const QString& name) override;
    QString LocaleName() const override;
    QString Topic() const override;
    SendResult SetTopic(const QString& text) override;
    SendResult Whois(const QString& name) override;
    void Quit(const QString& reason) override;

    irc::IrcConnection& connection() { return *connection_; }

private:
    // Why nothing can be sent now; status kLinkSent when something can.
    SendResult Ready() const;
    SendResult Send(const QString& target, const QString& text, bool action = false);
    // A command given to the connection: sent, or busy when its queue is full.
    static SendResult Asked(bool queued);

    std::unique_ptr<irc::IrcConnection> connection_;
};

}  // namespace client
