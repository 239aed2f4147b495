// The locale as an IRC channel, through one IrcConnection.
#pragma once

#include "client/locale_backend.h"
#include "irc/irc_connection.h"

#include <memory>

namespace velmora {

class IrcBackend : public LocaleBackend {
    Q_OBJECT
public:
    explicit IrcBackend(IrcConnection::Settings settings, QObject* parent = nullptr);
    ~IrcBackend() override;

    void Start() override;
    void Stop() override;
    QString OwnName() const override;
    QStringList Members() const override;
    QString StateText() const override;
    SendResult Say(const QString& text) override;
    SendResult Esp(const QString& to, const QString& text) override;

    // Gives direct access to the owned connection, beyond what the LocaleBackend interface offers;
    // the reference lives as long as this backend.
    IrcConnection& connection() { return *connection_; }

private:
    // The common path of Say and Esp: state check, splitting, queue room, then queuing.
    SendResult Send(const QString& target, const QString& text);

    std::unique_ptr<IrcConnection> connection_;
};

}  // namespace velmora
