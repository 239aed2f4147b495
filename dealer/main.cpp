// velmora-dealer: runs games of five-card draw in an IRC channel, optionally with robot players.
#include "build_info/version.h"
#include "chat/irc/connection_profile.h"
#include "chat/irc/irc_text.h"
#include "chat/irc/quit_on_signals.h"
#include "chat/irc/server_password.h"
#include "common/dealercore/protocol.h"
#include "dealer/irc_bots.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QSslCertificate>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

int NumberOption(const QCommandLineParser& p, const QString& name, int lo, int hi, bool* ok) {
    bool good = false;
    const int v = p.value(name).toInt(&good);
    if (!good || v < lo || v > hi) {
        std::fprintf(stderr, "velmora-dealer: --%s takes a whole number from %d to %d\n",
                     qPrintable(name), lo, hi);
        *ok = false;
        return lo;
    }
    return v;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-dealer"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(build_info::kVersion));

    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Runs games of five-card draw with one draw in an IRC channel, as the "
                       "dealer avatar, with robot players if asked for."));
    p.addHelpOption();
    p.addVersionOption();
    p.addOptions({
        {"server",
         "The IRC server: ircs://HOST[:PORT] for TLS (port 6697 unless given), irc://HOST[:PORT] "
         "or HOST[:PORT] for plain text (default 127.0.0.1:6667).",
         "url"},
        {"nick", "The dealer's nick (default Dealer).", "name"},
        {"channel", "The channel that is the locale (default #velmora).", "#channel"},
        {"password-file",
         "Read the password from the first line of this file: the server password, or the "
         "account's with --account.",
         "file"},
        {"account", "Log the dealer in to this account (SASL PLAIN) while connecting.", "name"},
        {"accept-certificate",
         "Trust the TLS server whose certificate has this SHA-256 fingerprint.", "fingerprint"},
        {"ca-certificates",
         "Trust TLS servers whose certificates the authorities in this PEM file signed, besides "
         "the system's (a network with an authority of its own).",
         "file"},
        {"robot-password-file",
         "Log each robot in to the account named as its nick (SASL PLAIN), with the password on "
         "the first line of this file.",
         "file"},
        {"save-profile",
         "Save the server, nick, channel, password file, account and certificates as given "
         "(over the saved ones) as the dealer's profile, and end."},
        {"registration-time", "Seconds that registration stays open.", "s", "30"},
        {"discard-time", "Seconds to discard before players stand pat.", "s", "60"},
        {"pause", "Seconds between games.", "s", "30"},
        {"max-discards", "Cards a player may exchange (never more than 3 when six play).", "n",
         "3"},
        {"min-players", "Players needed for a game.", "n", "2"},
        {"robots", "Robot players to bring, named Robot1, Robot2, ...", "n", "0"},
        {"robot-delay", "Milliseconds a robot takes at least to answer (up to 1000 more).", "ms",
         "1000"},
        {"connect-gap",
         "Milliseconds between the connections of the robots and the dealer (servers throttle "
         "connections from one address that come closer).",
         "ms", "3000"},
        {"seed",
         "Deal from a reproducible deck, for tests; the system's random source otherwise. A deck "
         "known beforehand is no fair deck: with --seed the dealer deals without one (as with "
         "--no-fair-deck) and says so when it starts.",
         "n"},
        {"no-fair-deck",
         "Deal without committing to the deck first (see docs/fair-deck.md); players' programs "
         "then have nothing to verify."},
    });
#ifdef RODIR_DEALER_TEST_SWITCHES
    // Only in a build for testing the players' programs (the CMake option
    // RODIR_DEALER_TEST_SWITCHES): the dealer cheats once it has committed.
    QCommandLineOption swapAfterCommitment(QStringLiteral("test-swap-after-commitment"),
                                           QStringLiteral("For tests only: change the deck after "
                                                          "committing to it."));
    swapAfterCommitment.setFlags(QCommandLineOption::HiddenFromHelp);
    p.addOption(swapAfterCommitment);
#endif
    p.process(app);

    bool ok = true;
    // The saved profile (robots' nicks are fixed, so it names the dealer's), the command line over
    // it.
    const QString profilePath = irc::ProfilePath(QStringLiteral("dealer.conf"));
    irc::ConnectionProfile given;
    given.server = p.value("server").trimmed();
    given.nick = p.value("nick").trimmed();
    given.channel = p.value("channel").trimmed();
    given.passwordFile = p.value("password-file");
    given.account = p.value("account").trimmed();
    given.acceptedCertificates = p.values("accept-certificate");
    const irc::ConnectionProfile connection =
        irc::Overlay(irc::LoadProfile(profilePath).value_or(irc::ConnectionProfile{}), given);
    if (p.isSet("save-profile")) {
        QString error;
        if (!irc::SaveProfile(profilePath, connection, &error)) {
            std::fprintf(stderr, "velmora-dealer: %s\n", qPrintable(error));
            return 1;
        }
        std::printf("Saved the profile in %s\n", qPrintable(profilePath));
        return 0;
    }
    irc::IrcConnection::Settings base;
    base.host = QStringLiteral("127.0.0.1");
    base.port = 6667;
    base.channel = QStringLiteral("#velmora");
    QString error;
    if (!irc::ApplyProfile(connection, &base, &error)) {
        std::fprintf(stderr, "velmora-dealer: %s\n", qPrintable(error));
        return 2;
    }
    if (p.isSet("ca-certificates")) {
        if (!base.tls) {
            std::fprintf(stderr,
                         "velmora-dealer: --ca-certificates needs a TLS server (ircs://HOST)\n");
            return 2;
        }
        const QString caFile = p.value("ca-certificates");
        base.caCertificates = QSslCertificate::fromPath(caFile, QSsl::Pem);
        if (base.caCertificates.isEmpty()) {
            std::fprintf(stderr, "velmora-dealer: %s holds no PEM certificate that can be read\n",
                         qPrintable(caFile));
            return 2;
        }
    }
    QByteArray robotPassword;
    if (p.isSet("robot-password-file")) {
        robotPassword = irc::ReadPasswordFile(p.value("robot-password-file"), &error);
        if (robotPassword.isEmpty()) {
            std::fprintf(stderr, "velmora-dealer: %s\n", qPrintable(error));
            return 2;
        }
    }
    const QString nick = connection.nick.isEmpty() ? QStringLiteral("Dealer") : connection.nick;
    if (!dealercore::NameFitsTable(nick)) {
        std::fprintf(stderr,
                     "velmora-dealer: the nick %s would make players' programs misread the "
                     "dealer's messages; choose another\n",
                     qPrintable(nick));
        return 2;
    }
    dealercore::DealerOptions options;
    options.registrationTime =
        std::chrono::seconds(NumberOption(p, "registration-time", 1, 3600, &ok));
    options.discardTime = std::chrono::seconds(NumberOption(p, "discard-time", 1, 3600, &ok));
    options.pauseBetweenGames = std::chrono::seconds(NumberOption(p, "pause", 0, 3600, &ok));
    options.maxDiscards = NumberOption(p, "max-discards", 0, 5, &ok);
    options.minPlayers = NumberOption(p, "min-players", 1, 6, &ok);
#ifdef RODIR_DEALER_TEST_SWITCHES
    options.swapAfterCommitment = p.isSet(swapAfterCommitment);
#endif
    const int robots = NumberOption(p, "robots", 0, 6, &ok);
    const int robotDelay = NumberOption(p, "robot-delay", 0, 60000, &ok);
    const int connectGap = NumberOption(p, "connect-gap", 0, 60000, &ok);
    std::uint64_t seed = 0;
    const bool seeded = p.isSet("seed");
    if (seeded) {
        bool good = false;
        seed = p.value("seed").toULongLong(&good);
        if (!good) {
            std::fprintf(stderr, "velmora-dealer: --seed takes a whole number\n");
            ok = false;
        }
    }
    if (!ok) {
        return 2;
    }
    // The secret and the order would come from the seed too, known before any game.
    options.fairDeck = !p.isSet("no-fair-deck") && !seeded;
    if (seeded && !p.isSet("no-fair-deck")) {
        std::fprintf(stderr,
                     "velmora-dealer: --seed makes every deck known beforehand, so this dealer "
                     "deals without the fair deck: no commitment, nothing for players' programs "
                     "to verify\n");
    }
    auto randomFor = [&](int who) {
        return seeded ? dealercore::SeededRandomSource(seed * 7919 + static_cast<unsigned>(who))
                      : dealercore::SystemRandomSource();
    };

    std::vector<std::unique_ptr<dealer::IrcAvatar>> avatars;
    irc::IrcConnection::Settings dealerSettings = base;
    dealerSettings.nick = nick;
    dealerSettings.realName = QLatin1String(dealercore::kBannerName);
    avatars.push_back(std::make_unique<dealer::IrcAvatar>(
        dealerSettings, dealercore::MakeDealerBot(options, randomFor(0))));
    for (int i = 1; i <= robots; ++i) {
        irc::IrcConnection::Settings s = base;
        s.nick = QStringLiteral("Robot%1").arg(i);
        s.realName = QStringLiteral("Robot player");
        if (!s.account.isEmpty()) {
            // The account is the dealer's: a robot logs in to its own, or not at all.
            s.account.clear();
            s.password.clear();
        }
        if (!robotPassword.isEmpty()) {
            s.account = s.nick;
            s.password = robotPassword;
        }
        dealercore::RobotOptions ro;
        ro.minDelay = dealercore::Millis(robotDelay);
        ro.maxDelay = dealercore::Millis(robotDelay + 1000);
        ro.maxDiscards = std::min(3, options.maxDiscards);
        avatars.push_back(std::make_unique<dealer::IrcAvatar>(
            s, dealercore::MakeRobotBot(s.nick, randomFor(i), ro)));
        avatars.back()->SetDealer(nick);
    }
    // The robots connect first, a few seconds apart, and the dealer once they are all in the
    // channel (or after a while without them): they hear the first banner. A robot refused for
    // now (a throttle, too many connections) tries again by itself.
    const dealercore::Millis gap(connectGap);
    const dealercore::Millis robotsWait = gap * robots + dealercore::Millis(20000);
    dealer::IrcAvatar* dealerAvatar = avatars.front().get();
    for (int i = 1; i <= robots; ++i) {
        dealer::IrcAvatar* robot = avatars[size_t(i)].get();
        QTimer::singleShot(gap * (i - 1), robot, [robot] { robot->Start(); });
    }
    bool dealerStarted = false;
    auto startDealer = [&] {
        if (!dealerStarted) {
            dealerStarted = true;
            dealerAvatar->Start();
        }
    };
    if (robots == 0) {
        startDealer();
    } else {
        auto allIn = [&avatars] {
            for (size_t i = 1; i < avatars.size(); ++i) {
                if (avatars[i]->connection().state() != irc::IrcConnection::State::InChannel) {
                    return false;
                }
            }
            return true;
        };
        for (size_t i = 1; i < avatars.size(); ++i) {
            QObject::connect(&avatars[i]->connection(), &irc::IrcConnection::stateChanged,
                             dealerAvatar, [&, allIn] {
                                 if (!dealerStarted && allIn()) {
                                     // Still a gap after the last connection.
                                     QTimer::singleShot(gap, dealerAvatar, startDealer);
                                 }
                             });
        }
        QTimer::singleShot(robotsWait, dealerAvatar, [&] {
            if (!dealerStarted) {
                std::fprintf(stderr,
                             "velmora-dealer: not all robots are in the channel after %lld s; "
                             "dealing without waiting for them\n",
                             static_cast<long long>(robotsWait.count() / 1000));
                startDealer();
            }
        });
    }

    // The dealer cannot go on without the user (a refused login, an untrusted certificate): its
    // avatar said why, and trying again would meet the same refusal.
    QObject::connect(&dealerAvatar->connection(), &irc::IrcConnection::stateChanged, &app,
                     [](irc::IrcConnection::State state) {
                         if (state == irc::IrcConnection::State::Failed) {
                             QCoreApplication::exit(1);
                         }
                     });

    // Leave the channel politely on SIGTERM and SIGINT.
    irc::QuitOnSignals();
    const int rc = QCoreApplication::exec();
    // Each QUIT goes ahead of what waits; the server closes the connection once it has read it.
    int quitting = 0;
    QEventLoop closing;
    for (auto& a : avatars) {
        const irc::IrcConnection::State state = a->connection().state();
        if (state == irc::IrcConnection::State::Registering ||
            state == irc::IrcConnection::State::InChannel) {
            ++quitting;
            QObject::connect(&a->connection(), &irc::IrcConnection::quitDone, &closing,
                             [&quitting, &closing] {
                                 if (--quitting == 0) {
                                     closing.quit();
                                 }
                             });
        }
        a->Stop();
    }
    if (quitting > 0) {
        QTimer::singleShot(5000, &closing, &QEventLoop::quit);
        closing.exec();
    }
    return rc;
}
