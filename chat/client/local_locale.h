// The client's built-in locale: avatars that live in this process, with the user's among them.
// Lines are passed on at once; there is no server and nothing to wait for. Names compare without
// case; each is kept as it entered.
#pragma once

#include "chat/client/locale_backend.h"

#include <QHash>
#include <QStringList>

namespace client {

class LocalLocale : public LocaleBackend {
    Q_OBJECT
public:
    explicit LocalLocale(QString ownName, QObject* parent = nullptr);

    void Start() override;
    void Stop() override;
    QString OwnName() const override { return ownName_; }
    QStringList Members() const override;
    QList<Member> Listing() const override;
    QString StateText() const override;
    SendResult Say(const QString& text) override;
    SendResult Esp(const QString& to, const QString& text) override;
    // The avatars here hear an action as a bot on IRC hears one: as text (irc::ActionAsText).
    SendResult Act(const QString& text) override;
    // Takes the new name at once, unless another avatar here has it.
    SendResult Rename(const QString& name) override;
    QString Topic() const override { return topic_; }
    SendResult SetTopic(const QString& text) override;
    // Answers at once, with a notice: who is here, or that nobody by that name is.
    SendResult Whois(const QString& name) override;
    void Quit(const QString& reason) override;

    // Avatars other than the user's.
    void Enter(const QString& name);
    void Leave(const QString& name);
    bool IsPresent(const QString& name) const;
    SendResult SayAs(const QString& name, const QString& text);
    SendResult EspAs(const QString& from, const QString& to, const QString& text);

signals:
    // Everything said and every ESP, the user's included, for the avatars that live here.
    void lineSaid(const QString& name, const QString& text);
    void espPassed(const QString& from, const QString& to, const QString& text);

private:
    QString Present(const QString& name) const;  // the name as present, or empty

    // Offline when not running; status kLinkSent when running.
    SendResult Running() const;

    QString ownName_;
    QString topic_;
    QHash<QString, QString> members_;  // case-folded → as entered
    bool running_ = false;
};

}  // namespace client
