// The client without a server: what the user types, the transcript's shapes, and the link's
// sends through the built-in locale.
#include "chat/client/client_core.h"
#include "chat/client/client_options.h"
#include "chat/client/local_locale.h"
#include "common/linkproto/link_status.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <span>

namespace client {
namespace {

using Kind = linkproto::TranscriptKind;

// Each row gives a typed line and the kind, target and text that ParseUserInput must return. A
// doubled slash, or a slash and one blank, says the rest as plain text, dropping only that slash
// and that blank: "/  two blanks" keeps one leading blank. Command names match in any case, /msg
// and /query parse as /esp, /leave as /part, and a command short of its arguments comes back
// Incomplete, with the command in lower case as target and a usage line as text.
TEST(ClientInput, ParsesWhatTheUserTypes) {
    using K = UserCommand::Kind;
    struct Case {
        QString line;
        K kind;
        QString target;
        QString text;
    } cases[] = {
        {"hello all", K::Say, "", "hello all"},
        {"  ", K::Nothing, "", ""},
        {"/esp Dealer I'm in", K::Esp, "Dealer", "I'm in"},
        {"/msg  Dealer   DISCARD0102000000", K::Esp, "Dealer", "DISCARD0102000000"},
        {"/ESP Dealer x", K::Esp, "Dealer", "x"},
        {"/esp Dealer", K::Incomplete, "esp", "/esp Name text"},
        {"/esp", K::Incomplete, "esp", "/esp Name text"},
        {"/dance", K::Unknown, "dance", ""},
        {"//slash first", K::Say, "", "/slash first"},
        {"/ /etc/motd is a path", K::Say, "", "/etc/motd is a path"},
        {"/  two blanks", K::Say, "", " two blanks"},
        {"/ ", K::Nothing, "", ""},
        {"/me  waves  at all", K::Action, "", "waves  at all"},
        {"/Me", K::Incomplete, "me", "/me text"},
        {"/query Ann  hi", K::Esp, "Ann", "hi"},
        {"/query Ann", K::Incomplete, "query", "/query Name text"},
        {"/nick  Kimberly extra", K::Nick, "Kimberly", ""},
        {"/nick", K::Incomplete, "nick", "/nick name"},
        {"/topic", K::Topic, "", ""},
        {"/topic   ", K::Topic, "", ""},
        {"/topic Five card draw ", K::Topic, "", "Five card draw "},
        {"/topic #Velmora  Five card draw", K::Topic, "#Velmora", "Five card draw"},
        {"/topic &local", K::Topic, "&local", ""},
        {"/whois Ann", K::Whois, "Ann", ""},
        {"/quit", K::Quit, "", ""},
        {"/QUIT gone fishing", K::Quit, "", "gone fishing"},
        {"/help", K::Help, "", ""},
        {"/join #other", K::Join, "", ""},
        {"/part", K::Part, "", ""},
        {"/leave", K::Part, "", ""},
    };
    // Each field is checked on its own, with the typed line streamed out, so a failure names the
    // row that broke.
    for (const Case& c : cases) {
        const UserCommand got = ParseUserInput(c.line);
        EXPECT_EQ(got.kind, c.kind) << c.line.toStdString();
        EXPECT_EQ(got.target, c.target) << c.line.toStdString();
        EXPECT_EQ(got.text, c.text) << c.line.toStdString();
    }
}

// A ClientCore with no server behind it: the in-process LocalLocale stands in, with the user's own
// name given at construction. The locale is started in the constructor so that sends succeed
// unless a test stops it.
class ClientCoreTest : public ::testing::Test {
protected:
    ClientCoreTest() : locale(QStringLiteral("Kim")), core(locale) { locale.Start(); }
    QString Text() const { return QString::fromUtf8(core.TranscriptText()); }

    // The locale must stay declared before the core: members are built in declaration order, and
    // the core is given the locale in its constructor.
    LocalLocale locale;
    ClientCore core;
};

// The transcript joins lines with CR LF and leaves none after the last. The no-break space in the
// banner comes through untouched, and the ESP target keeps the spelling it was sent with
// ("dealer"), not the avatar's.
TEST_F(ClientCoreTest, KeepsEveryShapeJoinedWithCrLf) {
    const QString banner = QStringLiteral("***\u00A0Tollivane Poker Dealer ***");
    locale.Enter(QStringLiteral("Dealer"));
    EXPECT_EQ(locale.SayAs(QStringLiteral("Dealer"), banner).status, linkproto::kLinkSent);
    // Mode 2 with a target sends an ESP, which shows up as "ESP to" followed by the target as it
    // was typed.
    EXPECT_EQ(core.Send(2, QStringLiteral("dealer"), QStringLiteral("I'm in")).status,
              linkproto::kLinkSent);
    locale.EspAs(QStringLiteral("Dealer"), QStringLiteral("Kim"), QStringLiteral("DEAL0102030405"));
    // Mode 0 with no target says the text to the locale. The CR LF inside it is blanked to two
    // spaces, so the text cannot split into a second line that starts with QUIT.
    EXPECT_EQ(core.Send(0, QString(), QStringLiteral("good luck\r\nQUIT")).status,
              linkproto::kLinkSent);
    locale.Leave(QStringLiteral("Dealer"));
    EXPECT_EQ(Text(), QStringLiteral("Dealer has arrived.\r\n"
                                     "Dealer: ***\u00A0Tollivane Poker Dealer ***\r\n"
                                     "ESP to dealer: I'm in\r\n"
                                     "ESP from Dealer: DEAL0102030405\r\n"
                                     "Kim: good luck  QUIT\r\n"
                                     "Dealer has left."));
    // Six lines: the arrival, the banner, the ESP out, the ESP in, the user's line and the
    // departure. LineCount counts lines, not the five separators between them.
    EXPECT_EQ(core.transcript().LineCount(), 6);
}

// Each refused send returns its status and a non-empty detail, and none of them adds a line to the
// transcript. Mode 1 with a target is a bad request, an ESP to an avatar who is not present is "no
// such avatar", and a text of one byte over kMaxTextBytes is too long.
TEST_F(ClientCoreTest, RefusedSendsLeaveNoLineAndSayWhy) {
    struct Case {
        int mode;
        QString target;
        QString text;
        int status;
    } cases[] = {
        {1, "Dealer", "I'm in", linkproto::kLinkBadRequest},
        {2, "Nobody", "I'm in", linkproto::kLinkNoSuchAvatar},
        {0, "", QString(ClientCore::kMaxTextBytes + 1, QLatin1Char('x')), linkproto::kLinkTooLong},
    };
    for (const Case& c : cases) {
        const SendResult r = core.Send(c.mode, c.target, c.text);
        EXPECT_EQ(r.status, c.status) << c.mode << " " << c.target.toStdString();
        EXPECT_FALSE(r.detail.isEmpty());
    }
    // None of the three refusals left a line behind.
    EXPECT_EQ(core.transcript().LineCount(), 0);

    // Once the locale is stopped, even a plain line that would otherwise be sent reports
    // kLinkOffline.
    locale.Stop();
    EXPECT_EQ(core.Send(0, QString(), QStringLiteral("hello")).status, linkproto::kLinkOffline);
}

// UserInput returns the same status a Send would and also emits a notice for each failure. Two
// failures give two notices, and the first starts with "Not sent".
TEST_F(ClientCoreTest, UserInputReportsFailuresAsNotices) {
    QSignalSpy notices(&core, &ClientCore::notice);
    EXPECT_EQ(core.UserInput(QStringLiteral("/esp Nobody hi")).status,
              linkproto::kLinkNoSuchAvatar);
    // An unknown command never reaches the locale and is refused as a bad request.
    EXPECT_EQ(core.UserInput(QStringLiteral("/wave")).status, linkproto::kLinkBadRequest);
    ASSERT_EQ(notices.count(), 2);
    EXPECT_TRUE(notices.at(0).at(0).toString().startsWith(QStringLiteral("Not sent")));
    EXPECT_EQ(core.UserInput(QStringLiteral("hi")).status, linkproto::kLinkSent);
    // The refusals wrote nothing, so the transcript holds just this one line, with no separator.
    EXPECT_EQ(Text(), QStringLiteral("Kim: hi"));
}

// The practice locale answers the commands itself, at once.
TEST_F(ClientCoreTest, ThePracticeLocaleAnswersTheCommands) {
    QStringList notices;
    QObject::connect(&core, &ClientCore::notice,
                     [&notices](const QString& t) { notices.append(t); });
    QStringList heard;  // what the avatars living here hear
    // lineSaid carries what the avatars living in the practice locale hear, as name and text,
    // before the transcript adds its own shape.
    QObject::connect(&locale, &LocalLocale::lineSaid,
                     [&heard](const QString& n, const QString& t) { heard.append(n + u':' + t); });
    QSignalSpy topics(&locale, &LocaleBackend::topicChanged);
    locale.Enter(QStringLiteral("Dealer"));

    // The tab inside the action becomes a space and the trailing blank is dropped. Avatars hear
    // the action wrapped in asterisks, the same as the transcript shows it.
    EXPECT_EQ(core.UserInput(QStringLiteral("/me shuffles\tthe deck ")).status,
              linkproto::kLinkSent);
    EXPECT_EQ(heard, QStringList{QStringLiteral("Kim:*shuffles the deck*")});
    EXPECT_EQ(Text(), QStringLiteral("Dealer has arrived.\r\nKim: *shuffles the deck*"));

    // A name that differs from a present avatar's only in case is refused, and so is a name that
    // begins with a digit.
    EXPECT_EQ(core.UserInput(QStringLiteral("/nick dealer")).status, linkproto::kLinkBadRequest);
    EXPECT_EQ(core.UserInput(QStringLiteral("/nick 9lives")).status, linkproto::kLinkBadRequest);
    EXPECT_EQ(core.UserInput(QStringLiteral("/nick Kimberly")).status, linkproto::kLinkSent);
    // A rename changes the locale's own name and its member list at once, and it is announced as a
    // notice.
    EXPECT_EQ(locale.OwnName(), QStringLiteral("Kimberly"));
    EXPECT_EQ(locale.Members(), (QStringList{"Dealer", "Kimberly"}));
    EXPECT_EQ(notices.last(), QStringLiteral("You are now known as Kimberly."));
    // The dealer's ESPs reach the new name.
    EXPECT_EQ(
        locale.EspAs(QStringLiteral("Dealer"), QStringLiteral("kimberly"), QStringLiteral("hi"))
            .status,
        linkproto::kLinkSent);
    // An ESP addressed to the new name in lower case still reaches the user, so the locale matches
    // names regardless of case.
    EXPECT_TRUE(Text().endsWith(QStringLiteral("ESP from Dealer: hi")));

    // Asking with no topic set gets a notice rather than an empty topic.
    core.UserInput(QStringLiteral("/topic"));
    EXPECT_EQ(notices.last(), QStringLiteral("The locale has no topic."));
    // CR LF in a topic is blanked to two spaces, as in speech. topicChanged fires once for the one
    // change.
    core.UserInput(QStringLiteral("/topic Practice\r\nround"));
    EXPECT_EQ(locale.Topic(), QStringLiteral("Practice  round"));
    EXPECT_EQ(topics.size(), 1);
    core.UserInput(QStringLiteral("/topic"));
    EXPECT_EQ(notices.last(), QStringLiteral("The topic: Practice  round"));

    notices.clear();
    // WHOIS matches the name in any case and answers with the avatar's own spelling. Every query
    // ends with an "End of WHOIS" notice, including a query for a missing avatar, which gives
    // exactly two lines.
    core.UserInput(QStringLiteral("/whois DEALER"));
    core.UserInput(QStringLiteral("/whois Nobody"));
    EXPECT_EQ(
        notices,
        (QStringList{"[Dealer] a practice avatar, played by this client", "[Dealer] End of WHOIS",
                     "[Nobody] No such avatar in the practice locale.", "[Nobody] End of WHOIS"}));

    notices.clear();
    // Help gives at least one notice per command, and each command starts exactly one of them. The
    // \b keeps a command from also counting lines that begin with a longer word having it as a
    // prefix.
    core.UserInput(QStringLiteral("/help"));
    EXPECT_GE(notices.size(), 9);
    for (const char* command :
         {"/me", "/esp", "/msg", "/query", "/nick", "/topic", "/whois", "/quit", "/help"}) {
        EXPECT_EQ(notices.filter(QRegularExpression(QStringLiteral("^%1\\b").arg(command))).size(),
                  1)
            << command;
    }

    // /quit emits quitRequested at once, while the locale's quitDone comes later. wait() runs the
    // event loop for up to five seconds until it arrives, and after that any input reports the
    // link offline.
    QSignalSpy requested(&core, &ClientCore::quitRequested);
    QSignalSpy done(&locale, &LocaleBackend::quitDone);
    core.UserInput(QStringLiteral("/quit"));
    EXPECT_EQ(requested.size(), 1);
    EXPECT_TRUE(done.wait(5000));
    EXPECT_EQ(core.UserInput(QStringLiteral("/me is gone")).status, linkproto::kLinkOffline);
}

}  // namespace
}  // namespace client

namespace client {
namespace {

// On success the result holds the host and port split from --server; a bad input gives no result
// and a message. --help also gives no result, but it sets the help flag and puts the usage text
// into the message.
TEST(ClientOptions, ReadsTheCommandLineAndRefusesMistakes) {
    QString message;
    bool help = false;
    auto o = ParseClientOptions(
        {"--server", "irc.example.org:6697", "--nick", "Kim", "--channel", "#cards", "--local"},
        &message, &help);
    ASSERT_TRUE(o.has_value()) << message.toStdString();
    EXPECT_EQ(o->server.host, QStringLiteral("irc.example.org"));
    EXPECT_EQ(o->server.port, 6697);
    EXPECT_EQ(o->nick, QStringLiteral("Kim"));
    EXPECT_EQ(o->channel, QStringLiteral("#cards"));
    EXPECT_TRUE(o->local);

    // An empty command line gives the defaults: port 6667 and the #velmora channel.
    o = ParseClientOptions({}, &message, &help);
    ASSERT_TRUE(o.has_value());
    EXPECT_EQ(o->server.port, 6667);
    EXPECT_EQ(o->channel, QStringLiteral("#velmora"));

    EXPECT_FALSE(ParseClientOptions({"--help"}, &message, &help).has_value());
    EXPECT_TRUE(help);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Usage: velmora-client")));
    // Refused here: a host with a blank and a port above 65535, a channel without its leading #,
    // two channels joined by a comma, an unknown option, and a stray word that is no option.
    for (const QStringList& bad :
         {QStringList{"--server", "a b:99999"}, QStringList{"--channel", "velmora"},
          QStringList{"--channel", "#a,#b"}, QStringList{"--bogus"}, QStringList{"stray"}}) {
        EXPECT_FALSE(ParseClientOptions(bad, &message, &help).has_value())
            << bad.join(' ').toStdString();
        // The help flag was left true by the --help call above, so this also proves that each
        // parse clears it.
        EXPECT_FALSE(help);
        EXPECT_FALSE(message.isEmpty());
    }
}

// Only the first line of the password file is used, with its CR LF stripped. An empty first line
// gives an empty password, and the error must not echo what follows it. A missing file gives an
// error naming the path.
TEST(ClientOptions, PasswordFileGivesItsFirstLineAndNeverShowsIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pw"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("s3cret\r\nsecond line\n");
    f.close();
    QString error;
    EXPECT_EQ(irc::ReadPasswordFile(path, &error), QByteArray("s3cret"));
    EXPECT_TRUE(error.isEmpty());

    // Truncate matters here: without it the new, shorter content would leave the old bytes behind
    // it in the file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("\nhidden");
    f.close();
    EXPECT_TRUE(irc::ReadPasswordFile(path, &error).isEmpty());
    EXPECT_FALSE(error.contains(QStringLiteral("hidden")));
    EXPECT_TRUE(irc::ReadPasswordFile(dir.filePath(QStringLiteral("missing")), &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("missing")));
}

// Each line handed to linesAdded must point into the bytes the store keeps, never into a copy. The
// slot checks this by taking a snapshot inside the emission and finding the piece whose range
// holds the line's text.
TEST(TranscriptStoreTest, KeepsEveryShapeAsUtf8WithControlsBlanked) {
    TranscriptStore store;
    // Each line as the store hands it on: its kind and action, its name and text in the text kept.
    QStringList added;
    QObject::connect(
        &store, &TranscriptStore::linesAdded,
        [&](std::span<const linkproto::TranscriptLineUtf8> lines) {
            for (const linkproto::TranscriptLineUtf8& l : lines) {
                added << QStringLiteral("%1%2 %3|%4")
                             .arg(int(l.kind))
                             .arg(l.action ? "*" : "")
                             .arg(QString::fromUtf8(l.name), QString::fromUtf8(l.text).left(3));
                const TranscriptStore::Snapshot now = store.Take();
                EXPECT_TRUE(std::any_of(now.pieces.begin(), now.pieces.end(),
                                        [&](const QByteArray& p) {
                                            // The view lies inside the piece only if both its
                                            // start and its end fall between the piece's first
                                            // byte and its end.
                                            return l.text.data() >= p.constData() &&
                                                   l.text.data() + l.text.size() <= p.constEnd();
                                        }))
                    << "not a view of the text kept";
            }
        });
    // Four fifths of a piece each: two do not fit into one.
    const QString huge(TranscriptStore::kPieceBytes * 2 / 5, QChar(0xE9));
    store.Add({Kind::Speech, false, QStringLiteral("Zoë"), QStringLiteral("naïve €5 \U0001F600")});
    // The tab, the line separator U+2028 and the next-line control U+0085 each become one space.
    store.Add({Kind::EspFrom, false, QStringLiteral("Kim"), QStringLiteral("a\tb\u2028c\u0085d")});
    // é is two UTF-8 bytes, so kPieceBytes * 2 / 5 of them fill 4/5 of a piece. The second such
    // line cannot join the first in its piece and starts a new one.
    store.Add({Kind::Speech, false, QStringLiteral("Ann"), huge});
    store.Add({Kind::EspTo, true, QStringLiteral("Ann"), QStringLiteral("x")});
    // A CR inside a name is blanked just as it is in text.
    store.Add({Kind::Arrival, false, QStringLiteral("Bo\rb"), {}});
    store.Add({Kind::Speech, false, QStringLiteral("Ann"), huge});
    store.Add({Kind::Departure, false, QStringLiteral("Bob"), {}});
    // A lone surrogate.
    store.Add({Kind::Speech, true, QStringLiteral("Cy"), QString(QChar(0xD800)) + u'!'});
    const QStringList expected = {
        QStringLiteral("Zoë: naïve €5 \U0001F600"),
        QStringLiteral("ESP from Kim: a b c d"),
        QStringLiteral("Ann: ") + huge,
        QStringLiteral("ESP to Ann: *x*"),
        QStringLiteral("Bo b has arrived."),
        QStringLiteral("Ann: ") + huge,
        QStringLiteral("Bob has left."),
        QStringLiteral("Cy: *\uFFFD!*"),
    };
    // Each entry is the kind's number, a star for an action, the name, and the first three
    // characters of the text. The lone surrogate has become U+FFFD by the time the line is handed
    // on.
    EXPECT_EQ(added, (QStringList{"0 Zoë|naï", "1 Kim|a b", "0 Ann|ééé", "2* Ann|x", "3 Bo b|",
                                  "0 Ann|ééé", "4 Bob|", "0* Cy|\uFFFD!"}));
    EXPECT_EQ(store.LineCount(), expected.size());
    // The kept text is the expected lines joined by CR LF, with no trailing separator.
    const QByteArray text = expected.join(QStringLiteral("\r\n")).toUtf8();
    EXPECT_TRUE(store.Text() == text);  // not printed: megabytes
    // The last lines: across pieces, and all when fewer.
    for (qsizetype count : {1, 2, 3, 4, 6, 7, 8, 100}) {
        // mid from a start clamped at zero gives every line when the count exceeds the eight kept,
        // as with 100.
        const QStringList last = expected.mid(std::max<qsizetype>(0, expected.size() - count));
        EXPECT_TRUE(store.LastLines(count) == last.join(QStringLiteral("\r\n")).toUtf8())
            << "the last " << count;
    }
    // Zero lines gives an empty result, not the whole text.
    EXPECT_TRUE(store.LastLines(0).isEmpty());
    const TranscriptStore::Snapshot snapshot = store.Take();
    EXPECT_EQ(snapshot.size, text.size());
    // The two long lines forced the text over more than one piece.
    EXPECT_GT(snapshot.pieces.size(), 1);
}

// Channel talk taken many lines at once is kept byte for byte as one line at a time would be,
// in the same pieces, with other lines and snapshots in between.
TEST(TranscriptStoreTest, LinesTakenManyAtOnceAreKeptAsOneAtATime) {
    // 'y' is one byte, so each line is a third of a piece, and four of them come to 4/3 of a
    // piece, which must cross a piece boundary.
    const QString big(TranscriptStore::kPieceBytes / 3, u'y');  // four fill more than a piece
    irc::TalkBatch first;
    // These are raw server bytes. The control byte \x02 is dropped, and a byte that is not valid
    // UTF-8 is still shown, as é.
    first.AddFromServer(QStringLiteral("Zed"), "hello");
    first.AddFromServer(QStringLiteral("Zed"),
                        "\x02"
                        "bold\x02 caf\xe9");
    // The U+2028 in its three UTF-8 bytes becomes one space, which leaves three spaces between
    // "naïve" and "end".
    first.AddFromServer(QStringLiteral("Zoë"), "na\xc3\xafve \xe2\x80\xa8 end");
    first.AddAction(QStringLiteral("Bo\rb"), QStringLiteral("waves\u0085"));
    irc::TalkBatch second;
    for (int i = 0; i < 5; ++i) {
        second.AddText(QStringLiteral("Ann"), big);
        second.AddFromServer(QStringLiteral("Zed"), QByteArray::number(i));
    }
    // A second store is fed the same lines one Add at a time, so it serves as the reference that
    // the batched store must match.
    TranscriptStore one;  // a line at a time
    TranscriptStore many;
    qsizetype added = 0;
    QObject::connect(&many, &TranscriptStore::linesAdded,
                     [&added](std::span<const linkproto::TranscriptLineUtf8> lines) {
                         added += qsizetype(lines.size());
                     });
    const auto joined = [](const TranscriptStore::Snapshot& snapshot) {
        QByteArray text;
        for (const QByteArray& piece : snapshot.pieces) {
            text.append(piece);
        }
        return text;
    };
    // For each batch, a snapshot is taken before SpokenLines appends to the shared last piece. The
    // snapshot's joined pieces must still equal the text as it was when taken, so appending never
    // changes bytes a snapshot can see.
    for (const irc::TalkBatch* batch : {&first, &second}) {
        for (qsizetype i = 0; i < batch->size(); ++i) {
            one.Add({Kind::Speech, batch->IsAction(i), batch->Nick(i), batch->Text(i)});
        }
        one.Add({Kind::Arrival, false, QStringLiteral("Cy"), {}});
        const TranscriptStore::Snapshot held = many.Take();  // shares the last piece
        const QByteArray heldText = many.Text();
        many.SpokenLines(*batch);
        many.Add({Kind::Arrival, false, QStringLiteral("Cy"), {}});
        EXPECT_TRUE(joined(held) == heldText) << "a snapshot changed";
        if (batch == &first) {
            EXPECT_EQ(many.Text(), QByteArray("Zed: hello\r\nZed: bold café\r\nZoë: naïve   end\r\n"
                                              "Bo b: *waves *\r\nCy has arrived."));
        }
    }
    // Every line, whether batched or single, is reported through linesAdded exactly once.
    EXPECT_EQ(added, many.LineCount());
    EXPECT_EQ(many.LineCount(), one.LineCount());
    EXPECT_TRUE(many.Text() == one.Text());  // not printed: megabytes
    QList<qsizetype> oneSizes, manySizes;
    for (const QByteArray& piece : one.Take().pieces) {
        oneSizes.append(piece.size());
    }
    for (const QByteArray& piece : many.Take().pieces) {
        manySizes.append(piece.size());
    }
    // Both stores cut their pieces at the same places, so batching does not change how the text is
    // stored.
    EXPECT_EQ(manySizes, oneSizes);
    EXPECT_GT(manySizes.size(), 1);
}

// Each version adds kPieceBytes * 3 / 2 / 1000 lines of 1000 characters. With the "Kim: " prefix
// and CR LF, each line is 1007 bytes, so each version grows the text by about one and a half
// pieces.
TEST(TranscriptStoreTest, SnapshotsOfEveryVersionShareTheFullPieces) {
    // Answers still being written hold snapshots; the transcript grows meanwhile. Each snapshot
    // keeps its own text, and the bytes they have in common exist once.
    TranscriptStore store;
    const QString line(1000, u'x');
    std::vector<TranscriptStore::Snapshot> snapshots;
    std::vector<QByteArray> texts;
    for (int version = 0; version < 5; ++version) {
        for (qsizetype i = 0; i < TranscriptStore::kPieceBytes * 3 / 2 / line.size(); ++i) {
            store.Add({Kind::Speech, false, QStringLiteral("Kim"), line});
        }
        snapshots.push_back(store.Take());
        texts.push_back(store.Text());
    }
    for (std::size_t v = 0; v < snapshots.size(); ++v) {
        SCOPED_TRACE(v);
        QByteArray joined;
        for (const QByteArray& piece : snapshots[v].pieces) {
            joined += piece;
        }
        EXPECT_EQ(joined, texts[v]);
        EXPECT_EQ(snapshots[v].size, texts[v].size());
        // Every piece, the unfinished last one too, is the very same bytes as in the newest
        // snapshot.
        for (qsizetype p = 0; p < snapshots[v].pieces.size(); ++p) {
            // A piece is the same memory in every snapshot that holds it. This includes the last,
            // unfinished piece, which later versions extend in place.
            EXPECT_EQ(snapshots[v].pieces[p].constData(), snapshots.back().pieces[p].constData());
        }
        // A piece may run past kPieceBytes by up to one line. Here a line is 1007 bytes, which
        // stays within the 1100 allowed.
        EXPECT_LE(snapshots[v].pieces.last().size(), TranscriptStore::kPieceBytes + 1100);
    }
    // Five versions at about 1.5 pieces each come to roughly seven pieces.
    EXPECT_GT(snapshots.back().pieces.size(), 5);
}

}  // namespace
}  // namespace client
