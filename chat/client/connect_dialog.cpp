/*
 * Builds the first-start form for server, TLS, nick and channel, and checks it in accept before
 * the dialog may close. A failed check shows one problem in the red label under the form and
 * leaves the dialog open. A passing check fills choice_ from the parsed server and the trimmed
 * fields, then closes through QDialog::accept, so choice() only ever holds input that passed.
 */
#include "chat/client/connect_dialog.h"

#include "chat/client/client_options.h"
#include "chat/irc/irc_text.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace client {

ConnectDialog::ConnectDialog(const QString& nick, const QString& channel, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Connect to a chat server"));
    server_ = new QLineEdit(this);
    server_->setObjectName(QStringLiteral("Server"));
    server_->setPlaceholderText(QStringLiteral("irc.example.org or irc.example.org:6697"));
    tls_ = new QCheckBox(QStringLiteral("Encrypted connection (TLS)"), this);
    tls_->setObjectName(QStringLiteral("Tls"));
    // TLS and Remember both start ticked, so a user who only types a server name gets an encrypted
    // connection that is saved.
    tls_->setChecked(true);
    nick_ = new QLineEdit(nick, this);
    nick_->setObjectName(QStringLiteral("Nick"));
    channel_ = new QLineEdit(channel, this);
    channel_->setObjectName(QStringLiteral("Channel"));
    remember_ = new QCheckBox(QStringLiteral("Remember these for the next start"), this);
    remember_->setObjectName(QStringLiteral("Remember"));
    remember_->setChecked(true);
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("Problem"));
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("color: #a00000"));
    // Hidden until accept finds a problem.
    problem_->hide();

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Server:"), server_);
    form->addRow(QString(), tls_);
    form->addRow(QStringLiteral("&Nick:"), nick_);
    form->addRow(QStringLiteral("&Channel:"), channel_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Connect"));
    // The Connect button goes through the overridden accept, so the checks run before the dialog
    // can close.
    connect(buttons, &QDialogButtonBox::accepted, this, &ConnectDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ConnectDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(remember_);
    layout->addWidget(problem_);
    layout->addWidget(buttons);
    server_->setFocus();
}

void ConnectDialog::accept() {
    const QString typed = server_->text().trimmed();
    QString url = typed;
    if (!typed.contains(QLatin1String("://"))) {
        url = (tls_->isChecked() ? QStringLiteral("ircs://") : QStringLiteral("irc://")) + typed;
    }
    const std::optional<irc::ServerEndpoint> server = irc::ParseServerUrl(url);
    QString problem;
    // Only the first failing check is shown, so an empty server is reported as empty rather than
    // as an unparsable name.
    if (typed.isEmpty()) {
        problem = QStringLiteral("Type the server's name, such as irc.example.org.");
    } else if (!server) {
        problem = QStringLiteral(
                      "\"%1\" is not a server name, with a port if need be "
                      "(irc.example.org:6697).")
                      .arg(typed);
    } else if (nick_->text().trimmed().isEmpty()) {
        problem = QStringLiteral("Choose a nick.");
    } else if (!IsClientChannel(channel_->text().trimmed())) {
        problem = QStringLiteral("The channel is a name such as #velmora.");
    }
    if (!problem.isEmpty()) {
        problem_->setText(problem);
        problem_->show();
        return;
    }
    // The nick and channel are trimmed the same way the checks saw them.
    choice_ = {*server, nick_->text().trimmed(), channel_->text().trimmed(),
               remember_->isChecked()};
    QDialog::accept();
}

}  // namespace client
