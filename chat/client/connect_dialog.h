// The small dialog of a first start: which server (TLS or not), which nick, which channel, and
// whether to remember them as the profile.
#pragma once

#include "chat/irc/server_url.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace client {

class ConnectDialog : public QDialog {
    Q_OBJECT
public:
    struct Choice {
        irc::ServerEndpoint server;
        QString nick;
        QString channel;
        bool remember = true;
    };

    ConnectDialog(const QString& nick, const QString& channel, QWidget* parent = nullptr);

    // Valid once the dialog was accepted.
    const Choice& choice() const { return choice_; }

    void accept() override;

private:
    QLineEdit* server_;
    QCheckBox* tls_;
    QLineEdit* nick_;
    QLineEdit* channel_;
    QCheckBox* remember_;
    QLabel* problem_;
    Choice choice_;
};

}  // namespace client
