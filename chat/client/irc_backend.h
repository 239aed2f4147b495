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

    irc::IrcConnection& connection() { return *connection_; }

private:
    SendResult Send(const QString& target, const QString& text);

    std::unique_ptr<irc::IrcConnection> connection_;
};

}  // namespace client
