// A start with no server known shows the connect dialog, and what the user chose there becomes
// the profile of the next start; the command line goes over the profile.
#include "chat/client/first_start.h"
#include "chat/client/client_options.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace client {
namespace {

// Each test gets its own temporary config folder, so profile files written by one test never reach
// another.
class FirstStart : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // XDG_CONFIG_HOME must be set before ProfilePath runs, because the profile path is
        // resolved under it (checked at the start of the first test as dir/velmora/client.conf).
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
        path = irc::ProfilePath(QStringLiteral("client.conf"));
    }
    // Parses the way a start does: the saved profile, if the file loads, sits under the command
    // line; otherwise nullptr is passed. A parse failure is reported with its message, and nullopt
    // comes back.
    std::optional<ClientOptions> Parse(const QStringList& args) {
        const auto profile = irc::LoadProfile(path);
        QString message;
        bool help = false;
        auto o = ParseClientOptions(args, &message, &help, profile ? &*profile : nullptr);
        EXPECT_TRUE(o.has_value()) << message.toStdString();
        return o;
    }
    // Runs `fill` on the connect dialog once it shows; `shown` tells whether one did.
    void WhenTheDialogShows(std::function<void(QDialog*)> fill) {
        // Reset first, so a dialog seen by an earlier call does not count for this one.
        shown = false;
        // The zero-delay timer fires only once an event loop runs, which is the loop of the modal
        // dialog that CompleteClientOptions opens; then the dialog is the active modal widget.
        QTimer::singleShot(0, [this, fill] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // No dialog is open when the timer fires: `shown` stays false and `fill` never runs.
            if (!dialog) {
                return;
            }
            shown = true;
            fill(dialog);
        });
    }
    template <typename T>
    static T* Find(QDialog* dialog, const char* name) {
        return dialog->findChild<T*>(QLatin1String(name));
    }

    QTemporaryDir dir;
    QString path;
    bool shown = false;
};

TEST_F(FirstStart, TheDialogAsksAndItsChoiceIsTheNextStartsProfile) {
    EXPECT_EQ(path, dir.filePath(QStringLiteral("velmora/client.conf")));
    auto o = Parse({QStringLiteral("--nick"), QStringLiteral("Kim")});
    ASSERT_TRUE(o);
    // No --server and no profile yet, so CompleteClientOptions has to ask with the dialog.
    EXPECT_FALSE(o->serverGiven);

    QString problem;
    WhenTheDialogShows([&](QDialog* d) {
        EXPECT_EQ(Find<QLineEdit>(d, "Nick")->text(), QStringLiteral("Kim"));
        EXPECT_TRUE(Find<QCheckBox>(d, "Tls")->isChecked());
        // A mistake keeps the dialog open and says what is wrong.
        Find<QLineEdit>(d, "Server")->setText(QStringLiteral("irc example org"));
        // Accepting with a server that has spaces in it must not close the dialog; the Problem
        // label names the bad text instead.
        d->accept();
        EXPECT_TRUE(d->isVisible());
        problem = Find<QLabel>(d, "Problem")->text();
        Find<QLineEdit>(d, "Server")->setText(QStringLiteral("irc.example.org"));
        Find<QLineEdit>(d, "Channel")->setText(QStringLiteral("#cards"));
        d->accept();
    });
    QString warning;
    const auto chosen = CompleteClientOptions(*o, path, &warning);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(problem.contains(QStringLiteral("irc example org"))) << problem.toStdString();
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(warning.isEmpty()) << warning.toStdString();
    // With TLS checked and no port typed, the endpoint comes out as irc.example.org, port 6697,
    // TLS on.
    EXPECT_EQ(chosen->server, (irc::ServerEndpoint{QStringLiteral("irc.example.org"), 6697, true}));
    EXPECT_EQ(chosen->channel, QStringLiteral("#cards"));

    // The next start knows the server, and the command line goes over the profile.
    o = Parse({QStringLiteral("--channel"), QStringLiteral("#other")});
    ASSERT_TRUE(o);
    // The dialog's choice was written to the profile, so this parse finds a server and takes the
    // nick Kim from it, while --channel replaces the saved channel.
    EXPECT_TRUE(o->serverGiven);
    EXPECT_EQ(o->server, chosen->server);
    EXPECT_EQ(o->nick, QStringLiteral("Kim"));
    EXPECT_EQ(o->channel, QStringLiteral("#other"));
    WhenTheDialogShows([](QDialog* d) { d->reject(); });
    EXPECT_TRUE(CompleteClientOptions(*o, path, &warning).has_value());
    // Gives the queued timer a chance to run; with no modal dialog open it finds nothing, so
    // `shown` stays false.
    QTest::qWait(10);
    EXPECT_FALSE(shown) << "no dialog once the server is known";
}

TEST_F(FirstStart, CancellingTheDialogEndsTheStartAndSavesNothing) {
    const auto o = Parse({});
    ASSERT_TRUE(o);
    WhenTheDialogShows([](QDialog* d) { d->reject(); });
    QString warning;
    EXPECT_FALSE(CompleteClientOptions(*o, path, &warning).has_value());
    EXPECT_TRUE(shown);
    // Cancelling leaves no profile file behind.
    EXPECT_FALSE(irc::LoadProfile(path).has_value());
    // --local needs no server.
    EXPECT_TRUE(CompleteClientOptions(*Parse({QStringLiteral("--local")}), path, &warning));
}

TEST_F(FirstStart, SaveProfileKeepsWhatTheCommandLineGave) {
    auto o = Parse({QStringLiteral("--server"), QStringLiteral("ircs://irc.example.org:7000"),
                    QStringLiteral("--accept-certificate"), QString(64, u'b'),
                    QStringLiteral("--save-profile")});
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->saveProfile);
    QString error;
    // Saves the parsed connection directly, the same step --save-profile asks for, without running
    // a program.
    ASSERT_TRUE(irc::SaveProfile(path, o->connection, &error));
    o = Parse({QStringLiteral("--nick"), QStringLiteral("Lee")});
    ASSERT_TRUE(o);
    // Port 7000 from the ircs URL and the 64-character fingerprint come back from the profile;
    // only the nick comes from this command line.
    EXPECT_EQ(o->server, (irc::ServerEndpoint{QStringLiteral("irc.example.org"), 7000, true}));
    EXPECT_EQ(o->connection.acceptedCertificates, QStringList{QString(64, u'b')});
    EXPECT_EQ(o->nick, QStringLiteral("Lee"));
}

}  // namespace
}  // namespace client
