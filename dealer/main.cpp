// velmora-dealer: runs games of five-card draw in an IRC channel, optionally with robot players.
#include "build_info/version.h"
#include "chat/irc/connection_profile.h"
#include "chat/irc/irc_text.h"
#include "chat/irc/quit_on_signals.h"
#include "chat/irc/server_password.h"
#include "common/dealercore/protocol.h"
#include "dealer/dealer_log.h"
#include "dealer/irc_bots.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QSslCertificate>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Exit codes, as the man page lists them.
constexpr int kExitFailed = 1;  // the dealer's connection cannot go on without the operator
constexpr int kExitUsage = 2;   // a mistake on the command line or in a file it names

// The options that take a whole number: what each means, its default and its range.
struct NumberOptionRange {
    // The long option's name without the dashes; RangeOf finds the entry by it.
    const char* name;
    // The word shown for the option's value in the help, such as s or ms.
    const char* valueName;
    const char* meaning;
    // Registered as the option's default, so the parser returns it when the option is not given.
    int fallback;
    // lo and hi are inclusive bounds; NumberOption refuses a value below lo or above hi.
    int lo;
    int hi;
};
// Each entry becomes one option in main and is read back through NumberOption. A name read there
// but missing here would reach Q_UNREACHABLE in RangeOf.
constexpr NumberOptionRange kNumbers[] = {
    {"registration-time", "s", "Seconds that registration stays open", 30, 1, 3600},
    {"discard-time", "s", "Seconds to discard before players stand pat", 60, 1, 3600},
    {"pause", "s", "Seconds between games", 30, 0, 3600},
    {"max-discards", "n", "Cards a player may exchange (never more than 3 when six play)", 3, 0, 5},
    {"min-players", "n", "Players needed for a game", 2, 1, 6},
    {"robots", "n", "Robot players to bring, named Robot1, Robot2, ...", 0, 0, 6},
    {"robot-delay", "ms", "Milliseconds a robot takes at least to answer (up to 1000 more)", 1000,
     0, 60000},
    {"connect-gap", "ms",
     "Milliseconds between the connections of the robots and the dealer (servers throttle "
     "connections from one address that come closer)",
     3000, 0, 60000},
};

// A linear search by name. Every name main passes is listed in kNumbers, so the loop always
// returns.
const NumberOptionRange& RangeOf(const char* name) {
    for (const NumberOptionRange& n : kNumbers) {
        if (qstrcmp(n.name, name) == 0) {
            return n;
        }
    }
    Q_UNREACHABLE();
}

// Parses the option as an int and checks it against its range. A non-number or out-of-range value
// logs the allowed range, clears *ok and returns lo. Nothing sets *ok back to true, so main can
// read every option and then fail once. Example: --pause 5000 logs "--pause takes a whole number
// from 0 to 3600".
int NumberOption(const QCommandLineParser& p, const char* name, bool* ok) {
    const NumberOptionRange& range = RangeOf(name);
    bool good = false;
    const int v = p.value(QLatin1String(name)).toInt(&good);
    if (!good || v < range.lo || v > range.hi) {
        dealer::LogWarning(QStringLiteral("--%1 takes a whole number from %2 to %3")
                               .arg(QLatin1String(name))
                               .arg(range.lo)
                               .arg(range.hi));
        *ok = false;
        return range.lo;
    }
    return v;
}

// The help, under the program's name however it was started.
QString HelpText(const QCommandLineParser& p) {
    // Qt's help starts with "Usage: " and argv[0], which can be a path such as
    // ./build/velmora-dealer. That prefix is replaced by the bare program name; text that does not
    // start that way is left as it is.
    QString text = p.helpText();
    const QString usage = QStringLiteral("Usage: ") + QCoreApplication::arguments().value(0);
    if (text.startsWith(usage)) {
        text.replace(0, usage.size(), QStringLiteral("Usage: velmora-dealer"));
    }
    return text +
           QStringLiteral(
               "\nEach event an operator cares about is one line on standard error: connections\n"
               "made, lost and made again, the channel joined, each game's start and outcome, and\n"
               "errors. Exit status: 0 after SIGTERM or SIGINT, 1 when the dealer cannot go on\n"
               "without the operator (a refused login, an untrusted certificate), 2 for a mistake\n"
               "on the command line or in a file it names.\n");
}

}  // namespace

// Checks the command line and files, builds one avatar for the dealer and one for each robot, and
// starts them in order. It then runs the event loop and afterwards waits briefly for each
// connection's QUIT.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-dealer"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(build_info::kVersion));

    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Runs games of five-card draw with one draw in an IRC channel, as the "
                       "dealer avatar, with robot players if asked for."));
    // -h and --help are plain options, so main prints HelpText itself rather than Qt's own help.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    // Qt's name for a help with its own options: the dealer takes none of them.
    QCommandLineOption helpAll(QStringLiteral("help-all"), QStringLiteral("The same as --help."));
    // --help-all is still accepted, but the help lists only --help.
    helpAll.setFlags(QCommandLineOption::HiddenFromHelp);
    p.addOption(help);
    p.addOption(helpAll);
    // main checks --version by hand below and prints the name and build version itself.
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
         "account's with --account (default: none).",
         "file"},
        {"account",
         "Log the dealer in to this account (SASL PLAIN) while connecting (default: none).",
         "name"},
        {"accept-certificate",
         "Trust the TLS server whose certificate has this SHA-256 fingerprint; may be given more "
         "than once.",
         "fingerprint"},
        {"ca-certificates",
         "Trust TLS servers whose certificates the authorities in this PEM file signed, besides "
         "the system's (a network with an authority of its own).",
         "file"},
        {"robot-password-file",
         "Log each robot in to the account named as its nick (SASL PLAIN), with the password on "
         "the first line of this file (default: robots do not log in).",
         "file"},
        {"save-profile",
         "Save the server, nick, channel, password file, account and certificates as given "
         "(over the saved ones) as the dealer's profile, and end."},
        {"seed",
         "Deal from a reproducible deck, for tests (default: the system's random source). A deck "
         "known beforehand is no fair deck: with --seed the dealer deals without one (as with "
         "--no-fair-deck) and says so when it starts.",
         "n"},
        {"no-fair-deck",
         "Deal without committing to the deck first (see docs/fair-deck.md); players' programs "
         "then have nothing to verify."},
        {"quiet", "Log only warnings and errors, not every connection and game."},
    });
    // Each entry of kNumbers is registered with its fallback as default, so p.value() yields it
    // when the option is absent. The help line for pause reads "Seconds between games: 0 to 3600
    // (default 30)."
    for (const NumberOptionRange& n : kNumbers) {
        p.addOption(QCommandLineOption(QLatin1String(n.name),
                                       QStringLiteral("%1: %2 to %3 (default %4).")
                                           .arg(QLatin1String(n.meaning))
                                           .arg(n.lo)
                                           .arg(n.hi)
                                           .arg(n.fallback),
                                       QLatin1String(n.valueName), QString::number(n.fallback)));
    }
#ifdef RODIR_DEALER_TEST_SWITCHES
    // Only in a build for testing the players' programs (the CMake option
    // RODIR_DEALER_TEST_SWITCHES): the dealer cheats once it has committed.
    QCommandLineOption swapAfterCommitment(QStringLiteral("test-swap-after-commitment"),
                                           QStringLiteral("For tests only: change the deck after "
                                                          "committing to it."));
    // Hidden from the help; the option exists only when RODIR_DEALER_TEST_SWITCHES is defined.
    swapAfterCommitment.setFlags(QCommandLineOption::HiddenFromHelp);
    p.addOption(swapAfterCommitment);
#endif
    // parse() rather than process(), so the error goes through the dealer's log and the exit
    // status is kExitUsage (2).
    if (!p.parse(QCoreApplication::arguments())) {
        dealer::LogWarning(p.errorText() + QStringLiteral(" (--help lists the options)"));
        return kExitUsage;
    }
    // Help and version are answered before any profile or file is read, on standard output, with
    // status 0.
    if (p.isSet(help) || p.isSet(helpAll)) {
        std::fputs(qPrintable(HelpText(p)), stdout);
        return 0;
    }
    if (p.isSet(QStringLiteral("version"))) {
        std::printf("velmora-dealer %s\n", build_info::kVersion);
        return 0;
    }
    // The dealer takes no positional arguments; the warning names the first one.
    if (const QStringList rest = p.positionalArguments(); !rest.isEmpty()) {
        dealer::LogWarning(
            QStringLiteral("unexpected argument %1 (--help lists the options)").arg(rest.first()));
        return kExitUsage;
    }
    // Set before anything connects, so every later event line follows it.
    dealer::SetLogQuiet(p.isSet(QStringLiteral("quiet")));
    dealer::LogQtMessages();

    // Cleared by any failing NumberOption or a bad --seed, and tested once before anything
    // connects.
    bool ok = true;
    // The saved profile (robots' nicks are fixed, so it names the dealer's), the command line over
    // it.
    const QString profilePath = irc::ProfilePath(QStringLiteral("dealer.conf"));
    // Every field but the password file's path is trimmed of spaces; --accept-certificate can
    // repeat, so all its values are kept.
    irc::ConnectionProfile given;
    given.server = p.value("server").trimmed();
    given.nick = p.value("nick").trimmed();
    given.channel = p.value("channel").trimmed();
    given.passwordFile = p.value("password-file");
    given.account = p.value("account").trimmed();
    given.acceptedCertificates = p.values("accept-certificate");
    // When LoadProfile gives nothing, an empty profile is used and the command line is laid over
    // it.
    const irc::ConnectionProfile connection =
        irc::Overlay(irc::LoadProfile(profilePath).value_or(irc::ConnectionProfile{}), given);
    // --save-profile stores the merged profile and ends before connecting; a failed save exits
    // with kExitFailed (1), not a usage error.
    if (p.isSet("save-profile")) {
        QString error;
        if (!irc::SaveProfile(profilePath, connection, &error)) {
            dealer::LogWarning(error);
            return kExitFailed;
        }
        std::printf("Saved the profile in %s\n", qPrintable(profilePath));
        return 0;
    }
    // Built-in host, port and channel, which ApplyProfile may replace from the merged profile. A
    // profile it refuses is a usage error.
    irc::IrcConnection::Settings base;
    base.host = QStringLiteral("127.0.0.1");
    base.port = 6667;
    base.channel = QStringLiteral("#velmora");
    QString error;
    if (!irc::ApplyProfile(connection, &base, &error)) {
        dealer::LogWarning(error);
        return kExitUsage;
    }
    // Checked after ApplyProfile because only then does base.tls reflect the server's scheme.
    if (p.isSet("ca-certificates")) {
        if (!base.tls) {
            dealer::LogWarning(
                QStringLiteral("--ca-certificates needs a TLS server (ircs://HOST)"));
            return kExitUsage;
        }
        const QString caFile = p.value("ca-certificates");
        // An empty list covers both a file that cannot be read and one with no PEM certificate in
        // it.
        base.caCertificates = QSslCertificate::fromPath(caFile, QSsl::Pem);
        if (base.caCertificates.isEmpty()) {
            dealer::LogWarning(
                QStringLiteral("%1 holds no PEM certificate that can be read").arg(caFile));
            return kExitUsage;
        }
    }
    QByteArray robotPassword;
    if (p.isSet("robot-password-file")) {
        // An empty result counts as failure, and the warning shows the text ReadPasswordFile put
        // in error.
        robotPassword = irc::ReadPasswordFile(p.value("robot-password-file"), &error);
        if (robotPassword.isEmpty()) {
            dealer::LogWarning(error);
            return kExitUsage;
        }
    }
    // Dealer when neither the profile nor --nick names one. The nick is checked before anything
    // connects, since robots are told it as well.
    const QString nick = connection.nick.isEmpty() ? QStringLiteral("Dealer") : connection.nick;
    if (!dealercore::NameFitsTable(nick)) {
        dealer::LogWarning(QStringLiteral("the nick %1 would make players' programs misread the "
                                          "dealer's messages; choose another")
                               .arg(nick));
        return kExitUsage;
    }
    dealercore::DealerOptions options;
    // Every number option is read even after one fails, so each bad value gets its own warning
    // before the single exit.
    options.registrationTime = std::chrono::seconds(NumberOption(p, "registration-time", &ok));
    options.discardTime = std::chrono::seconds(NumberOption(p, "discard-time", &ok));
    options.pauseBetweenGames = std::chrono::seconds(NumberOption(p, "pause", &ok));
    options.maxDiscards = NumberOption(p, "max-discards", &ok);
    options.minPlayers = NumberOption(p, "min-players", &ok);
#ifdef RODIR_DEALER_TEST_SWITCHES
    options.swapAfterCommitment = p.isSet(swapAfterCommitment);
#endif
    const int robots = NumberOption(p, "robots", &ok);
    const int robotDelay = NumberOption(p, "robot-delay", &ok);
    const int connectGap = NumberOption(p, "connect-gap", &ok);
    std::uint64_t seed = 0;
    const bool seeded = p.isSet("seed");
    if (seeded) {
        bool good = false;
        // A value that does not parse as an unsigned 64-bit number clears ok.
        seed = p.value("seed").toULongLong(&good);
        if (!good) {
            dealer::LogWarning(QStringLiteral("--seed takes a whole number"));
            ok = false;
        }
    }
    if (!ok) {
        return kExitUsage;
    }
    // The secret and the order would come from the seed too, known before any game.
    options.fairDeck = !p.isSet("no-fair-deck") && !seeded;
    // The warning appears only when --no-fair-deck was not also given, since that option already
    // turns the fair deck off.
    if (seeded && !p.isSet("no-fair-deck")) {
        dealer::LogWarning(
            QStringLiteral("--seed makes every deck known beforehand, so this dealer deals "
                           "without the fair deck: no commitment, nothing for players' programs "
                           "to verify"));
    }
    // Each avatar gets its own random source. With --seed 2 the dealer (0) gets 15838 and Robot1
    // gets 15839; without a seed, each gets the system source.
    auto randomFor = [&](int who) {
        return seeded ? dealercore::SeededRandomSource(seed * 7919 + static_cast<unsigned>(who))
                      : dealercore::SystemRandomSource();
    };

    // Index 0 is the dealer and 1 to robots are Robot1 onward; front() and the loops from index 1
    // depend on this order.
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
        // A robot starts from the dealer's settings, so without this it would log in with the
        // dealer's account and password.
        if (!s.account.isEmpty()) {
            // The account is the dealer's: a robot logs in to its own, or not at all.
            s.account.clear();
            s.password.clear();
        }
        // With --robot-password-file, each robot logs in to the account spelled as its nick, such
        // as Robot2, all with the same password.
        if (!robotPassword.isEmpty()) {
            s.account = s.nick;
            s.password = robotPassword;
        }
        dealercore::RobotOptions ro;
        ro.minDelay = dealercore::Millis(robotDelay);
        // A robot waits from robotDelay to robotDelay + 1000 ms to answer: 1000 to 2000 ms by
        // default.
        ro.maxDelay = dealercore::Millis(robotDelay + 1000);
        // Robots exchange at most 3 cards even when --max-discards allows 4 or 5.
        ro.maxDiscards = std::min(3, options.maxDiscards);
        avatars.push_back(std::make_unique<dealer::IrcAvatar>(
            s, dealercore::MakeRobotBot(s.nick, randomFor(i), ro)));
        // Each robot is told the dealer's nick, the one checked with NameFitsTable above.
        avatars.back()->SetDealer(nick);
    }
    // The robots connect first, a few seconds apart, and the dealer once they are all in the
    // channel (or after a while without them): they hear the first banner. A robot refused for
    // now (a throttle, too many connections) tries again by itself.
    const dealercore::Millis gap(connectGap);
    // One gap per robot plus 20 s: 3 robots with the default gap wait at most 29000 ms.
    const dealercore::Millis robotsWait = gap * robots + dealercore::Millis(20000);
    dealer::IrcAvatar* dealerAvatar = avatars.front().get();
    // Each game's start and outcome, from the dealer's lines as they go out.
    dealer::GameEvents games;
    // A line GameEvents does not take as a game's start or outcome gives no event and is not
    // logged.
    dealerAvatar->SetLineObserver([&games](const dealercore::ChatAction& line) {
        if (const std::optional<QString> event = games.Take(line)) {
            dealer::LogInfo(*event);
        }
    });
    for (int i = 1; i <= robots; ++i) {
        dealer::IrcAvatar* robot = avatars[size_t(i)].get();
        // Robot i connects after gap × (i − 1): with the default gap, Robot1 at once, Robot2 at 3
        // s and Robot3 at 6 s.
        QTimer::singleShot(gap * (i - 1), robot, [robot] { robot->Start(); });
    }
    // startDealer can be reached from several timers and from the fallback; the flag lets only the
    // first call start the dealer.
    bool dealerStarted = false;
    auto startDealer = [&] {
        if (!dealerStarted) {
            dealerStarted = true;
            dealerAvatar->Start();
        }
    };
    // With no robots there is nothing to wait for, so the dealer connects at once.
    if (robots == 0) {
        startDealer();
    } else {
        // True only when each robot's connection, from index 1 on, is in the channel.
        auto allIn = [&avatars] {
            for (size_t i = 1; i < avatars.size(); ++i) {
                if (avatars[i]->connection().state() != irc::IrcConnection::State::InChannel) {
                    return false;
                }
            }
            return true;
        };
        for (size_t i = 1; i < avatars.size(); ++i) {
            // Any robot's state change checks them all again. Several changes can each schedule
            // startDealer one gap later, and its flag keeps that to one start. With dealerAvatar
            // as context, the connection goes away when that avatar is destroyed.
            QObject::connect(&avatars[i]->connection(), &irc::IrcConnection::stateChanged,
                             dealerAvatar, [&, allIn] {
                                 if (!dealerStarted && allIn()) {
                                     // Still a gap after the last connection.
                                     QTimer::singleShot(gap, dealerAvatar, startDealer);
                                 }
                             });
        }
        // The fallback starts the dealer once robotsWait has passed and logs the wait in whole
        // seconds, such as 29.
        QTimer::singleShot(robotsWait, dealerAvatar, [&] {
            if (!dealerStarted) {
                dealer::LogWarning(QStringLiteral("not all robots are in the channel after %1 s; "
                                                  "dealing without waiting for them")
                                       .arg(robotsWait.count() / 1000));
                startDealer();
            }
        });
    }

    // The dealer cannot go on without the user (a refused login, an untrusted certificate): its
    // avatar said why, and trying again would meet the same refusal.
    QObject::connect(&dealerAvatar->connection(), &irc::IrcConnection::stateChanged, &app,
                     [](irc::IrcConnection::State state) {
                         // Only the dealer's own Failed state ends the program with status 1; a
                         // robot's state does not.
                         if (state == irc::IrcConnection::State::Failed) {
                             QCoreApplication::exit(kExitFailed);
                         }
                     });

    // Leave the channel politely on SIGTERM and SIGINT.
    irc::QuitOnSignals();
    // rc is what main returns, once the shutdown below is over.
    const int rc = QCoreApplication::exec();
    // Each QUIT goes ahead of what waits; the server closes the connection once it has read it.
    int quitting = 0;
    QEventLoop closing;
    for (auto& a : avatars) {
        // Only connections still registering or in the channel are waited on for quitDone.
        const irc::IrcConnection::State state = a->connection().state();
        if (state == irc::IrcConnection::State::Registering ||
            state == irc::IrcConnection::State::InChannel) {
            ++quitting;
            // Connected before Stop, so a quitDone sent while stopping reaches the counter.
            QObject::connect(&a->connection(), &irc::IrcConnection::quitDone, &closing,
                             [&quitting, &closing] {
                                 if (--quitting == 0) {
                                     closing.quit();
                                 }
                             });
        }
        // Every avatar is stopped, whether or not it is counted.
        a->Stop();
    }
    if (quitting > 0) {
        // The wait ends after 5 s even when some server never closes.
        QTimer::singleShot(5000, &closing, &QEventLoop::quit);
        closing.exec();
    }
    // The closing wait does not change the status that came from the main loop.
    return rc;
}
