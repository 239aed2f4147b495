// Following the transcript as it grows: only new lines are read, and every answer that does not
// fit what was asked for brings the whole text instead, so a click never sees a stale or doubled
// line. The link here is a double that can answer as a faulty chat client would.
#include "game_script.h"
#include "player/chatlink/transcript.h"
#include "player/chatlink/transcript_follower.h"
#include "player/chatlink/transcript_watch.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <deque>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using game_script::Banner;
using game_script::GameTable;

// A chat client with the read of new text: answers from its transcript as a sound client does,
// unless a test scripts a faulty answer for the next read.
class FollowingLink : public testing_support::ScriptedChatLink {
public:
    struct Asked {
        QByteArray session;
        qint64 held;
    };

    int LinkGetNewText(const QString&, const QByteArray& session, qint64 held,
                       chatlink::NewText* out) override {
        if (down) {
            return linkproto::kLinkNotConnected;
        }
        if (wholeTextOnly) {
            return linkproto::kLinkBadRequest;  // as a client without the read of new text
        }
        asked.push_back({session, held});
        const QByteArray bytes = transcript.toUtf8();
        out->session = this->session;
        out->from = 0;
        if (session == this->session && held > 0 && held <= bytes.size()) {
            out->from = held;
        }
        out->bytes = bytes.size() - out->from;
        out->text = bytes.sliced(out->from);
        out->cutShort = false;
        if (!faults.empty()) {
            faults.front()(*out);
            faults.pop_front();
        }
        return linkproto::kLinkSent;
    }

    int LinkGetAllText(const QString& title) override {
        deliverText = !down;
        return down ? linkproto::kLinkNotConnected : ScriptedChatLink::LinkGetAllText(title);
    }

    QByteArray session = "one";
    bool down = false;           // the client cannot be reached
    bool wholeTextOnly = false;  // the client answers only the read of the whole text
    std::vector<Asked> asked;
    std::deque<std::function<void(chatlink::NewText&)>> faults;
};

// ForEachUtf8 hands over lines from..to, each as the UTF-8 its string is made from.
void ExpectEachLineAsUtf8(const chatlink::ChatLines& lines, qsizetype from, qsizetype to) {
    qsizetype next = from;
    const bool kept = lines.ForEachUtf8(from, to, [&](qsizetype i, QByteArrayView utf8) {
        ASSERT_EQ(i, next);
        EXPECT_EQ(utf8, lines[i].toUtf8()) << "line " << i;
        ++next;
    });
    EXPECT_TRUE(kept);
    EXPECT_EQ(next, std::max(from, std::min(to, lines.size())));
}

// The same for all the lines, and for a run of them from the middle.
void ExpectEachLineAsUtf8(const chatlink::ChatLines& lines) {
    ExpectEachLineAsUtf8(lines, 0, lines.size());
    ExpectEachLineAsUtf8(lines, lines.size() / 2, lines.size() - 1);
    ExpectEachLineAsUtf8(lines.mid(1), 0, lines.size());
}

struct Follow {
    Follow() {
        link.AddLine(QStringLiteral("Ann: hello"));
        link.AddLine(Banner(QStringLiteral("Kim")));
        link.AddLine(QStringLiteral("Bob: hi"));
        chatlink::LinkSession::Hooks hooks;
        session = std::make_unique<chatlink::LinkSession>(link, game_script::kTitle, hooks);
        session->Start();
        follower.SetMarker(game::BuildDealerMarker());
    }
    bool Read() { return session->ReadNewText(follower); }
    // The lines as reading the whole text at once gives them.
    QStringList WholeLines() const { return chatlink::SplitChatLines(link.transcript); }

    FollowingLink link;
    std::unique_ptr<chatlink::LinkSession> session;
    chatlink::TranscriptFollower follower;
};

TEST(Follow, OnlyNewLinesAreAskedForAndTheLinesAreThoseOfTheWholeText) {
    Follow f;
    ASSERT_TRUE(f.Read());
    const quint64 firstRead = f.follower.generation();
    EXPECT_EQ(f.follower.AllLines(), f.WholeLines());
    EXPECT_EQ(f.follower.LinesAfterBanner(), QStringList{QStringLiteral("Bob: hi")});

    const QStringList added[] = {
        {QStringLiteral("Cy: caf\u00e9 \U0001F600")},
        {},
        // Two banners in one read: the last one counts.
        {Banner(QStringLiteral("Mo")), QStringLiteral("Mo: Player 1 - Cy"),
         Banner(QStringLiteral("Lee")), QStringLiteral("Lee: Player 1 - Ann")},
        {QStringLiteral("ESP from Lee: DEAL0102030405"), QString()},
    };
    for (const QStringList& lines : added) {
        for (const QString& line : lines) {
            f.link.AddLine(line);
        }
        const qint64 held = f.follower.heldBytes();
        ASSERT_TRUE(f.Read());
        EXPECT_EQ(f.link.asked.back().held, held);
        EXPECT_EQ(f.follower.generation(), firstRead) << "read anew";
        EXPECT_EQ(f.follower.AllLines(), f.WholeLines());
        EXPECT_EQ(f.follower.heldBytes(), f.link.transcript.toUtf8().size());
        EXPECT_EQ(f.follower.Text(), f.link.transcript);
    }
    // The banner found among the new lines moved the cut.
    EXPECT_EQ(f.follower.BannerLine(), Banner(QStringLiteral("Lee")));
    EXPECT_EQ(f.follower.LinesAfterBanner(),
              (QStringList{"Lee: Player 1 - Ann", "ESP from Lee: DEAL0102030405", ""}));
}

// Each answer a faulty or changed chat client may give after lines were added: the program
// asks for the whole text and shows exactly it.
TEST(Follow, AnAnswerThatDoesNotFitBringsTheWholeText) {
    using Fault = std::function<void(Follow&)>;
    auto answer = [](std::function<void(chatlink::NewText&)> fault) {
        return [fault](Follow& f) { f.link.faults.push_back(fault); };
    };
    const struct {
        const char* what;
        Fault fault;
        bool asksAgain;  // false: the client itself answers with the whole text
    } cases[] = {
        {"the client restarted: a new session", [](Follow& f) { f.link.session = "two"; }, false},
        {"the transcript shrank",
         [](Follow& f) { f.link.transcript = QStringLiteral("Zed: a new start"); }, false},
        {"an answer claiming lines after bytes never held",
         answer([](chatlink::NewText& a) { a.from += 7; }), true},
        {"an answer claiming lines before the bytes held",
         answer([](chatlink::NewText& a) { a.from -= 3; }), true},
        {"an answer of another session", answer([](chatlink::NewText& a) { a.session = "x"; }),
         true},
        {"new text that does not begin a line",
         answer([](chatlink::NewText& a) { a.text.remove(0, 2); }), true},
        {"new text ending inside a UTF-8 sequence or a CR LF",
         answer([](chatlink::NewText& a) { a.cutShort = true; }), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Follow f;
        ASSERT_TRUE(f.Read());
        const quint64 firstRead = f.follower.generation();
        f.link.AddLine(QStringLiteral("Ann: one more"));
        f.link.AddLine(QStringLiteral("Bob: and another"));
        c.fault(f);
        f.link.asked.clear();
        ASSERT_TRUE(f.Read());
        EXPECT_EQ(f.follower.AllLines(), f.WholeLines());
        EXPECT_EQ(f.follower.Text(), f.link.transcript);
        EXPECT_GT(f.follower.generation(), firstRead) << "not read anew";
        // A refused answer is followed by a request for everything.
        ASSERT_EQ(f.link.asked.size(), c.asksAgain ? 2u : 1u);
        if (c.asksAgain) {
            EXPECT_EQ(f.link.asked.back().held, 0);
            EXPECT_TRUE(f.link.asked.back().session.isEmpty());
        }
        // And following goes on from there.
        f.link.AddLine(QStringLiteral("Cy: later"));
        ASSERT_TRUE(f.Read());
        EXPECT_EQ(f.follower.AllLines(), f.WholeLines());
    }
}

// A whole text that itself ends inside a character or a CR is shown as it came, but the next
// read asks for the whole text again rather than build on it.
TEST(Follow, AWholeTextCutShortIsNotFollowed) {
    Follow f;
    f.link.faults.push_back([](chatlink::NewText& a) { a.cutShort = true; });
    ASSERT_TRUE(f.Read());
    EXPECT_EQ(f.follower.AllLines(), f.WholeLines());
    EXPECT_TRUE(f.follower.session().isEmpty());
    f.link.AddLine(QStringLiteral("Ann: more"));
    ASSERT_TRUE(f.Read());
    EXPECT_EQ(f.link.asked.back().held, 0);
    EXPECT_EQ(f.follower.AllLines(), f.WholeLines());
}

// A link without the read of new text (an older chat client) still serves through the whole
// text; the game's clicks find the same lines either way.
TEST(Follow, ALinkWithoutTheReadOfNewTextServesThroughTheWholeText) {
    GameTable t;  // its link has no read of new text
    t.game.TypeDealerName(QStringLiteral("Kim"));
    t.Say(Banner(QStringLiteral("Kim")));
    t.Say(game_script::Deal(QStringLiteral("Kim"), {1, 2, 3, 4, 5}));
    t.game.Play(game::Move::GetCards);
    EXPECT_EQ(t.Hand(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(t.link.Operations().contains(QStringLiteral("LinkGetAllText")));
    EXPECT_EQ(t.game.controls().WorldText, t.link.transcript);
}

// The watch that raises the turn alert reads through the same follower as the clicks: each line
// is handed over once, whichever read brought it, and a whole text read anew hands over only
// what it adds to the lines handed before.
TEST(FollowWatch, HandsOverEachLineOnceWhateverReadBroughtIt) {
    Follow f;
    chatlink::FollowerWatch watch(f.follower, [&f] { return f.Read(); });
    using Change = std::function<void(Follow&)>;
    auto add = [](QStringList lines) {
        return [lines](Follow& f) {
            for (const QString& line : lines) {
                f.link.AddLine(line);
            }
        };
    };
    auto both = [](Change a, Change b) {
        return [a, b](Follow& f) {
            a(f);
            b(f);
        };
    };
    const struct {
        const char* what;
        Change change;
        QStringList expected;
        bool readByClick = false;  // a click reads, then the watch takes what it holds
    } steps[] = {
        {"the first read: the whole transcript", {}, {"Ann: hello", Banner("Kim"), "Bob: hi"}},
        {"nothing new", {}, {}},
        {"two lines added", add({"c", "d"}), {"c", "d"}},
        {"lines a click read", add({"e"}), {"e"}, true},
        {"the client cannot be read", both([](Follow& f) { f.link.down = true; }, add({"f"})), {}},
        {"read again: nothing was lost", [](Follow& f) { f.link.down = false; }, {"f"}},
        {"an answer that does not fit: the whole text read anew",
         both(
             add({"g"}),
             [](Follow& f) { f.link.faults.push_back([](chatlink::NewText& a) { a.from += 7; }); }),
         {"g"}},
        {"a client without the read of new text",
         both([](Follow& f) { f.link.wholeTextOnly = true; }, add({"h"})),
         {"h"}},
        {"nothing new in the whole text", {}, {}},
        {"its last line grew", [](Follow& f) { f.link.transcript += "i"; }, {"hi"}},
        {"the client restarted with a transcript of its own",
         [](Follow& f) {
             f.link.wholeTextOnly = false;
             f.link.session = "two";
             f.link.transcript = QStringLiteral("x\r\ny");
         },
         {"x", "y"}},
        {"another session over the same lines",
         both([](Follow& f) { f.link.session = "three"; }, add({"z"})),
         {"z"}},
        {"a line before the last changed",
         [](Follow& f) {
             f.link.session = "four";
             f.link.transcript = QStringLiteral("x\r\nY\r\nz");
         },
         {"x", "Y", "z"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.change) {
            step.change(f);
        }
        if (step.readByClick) {
            ASSERT_TRUE(f.Read());
            EXPECT_EQ(watch.HeldLines(), step.expected);
            EXPECT_EQ(watch.NewLines(), QStringList{});
        } else {
            EXPECT_EQ(watch.NewLines(), step.expected);
        }
        if (!f.link.down) {
            EXPECT_EQ(f.follower.AllLines(), f.WholeLines());
        }
    }
}

// A long transcript is handed over a piece at a time, so its lines are never all strings at
// once; the pieces join into the lines, each once, even when the text is read anew meanwhile.
TEST(FollowWatch, ALongTranscriptComesInPiecesEachLineOnce) {
    Follow f;
    for (int i = 0; i < 7; ++i) {
        f.link.AddLine(QStringLiteral("Bob: %1").arg(i));
    }
    chatlink::FollowerWatch watch(f.follower, [&f] { return f.Read(); });
    QStringList got = watch.NewLines(4);
    EXPECT_EQ(got.size(), 4);
    got += watch.HeldLines(4);
    f.link.session = "restarted over the same lines";
    f.link.AddLine(QStringLiteral("Bob: last"));
    ASSERT_TRUE(f.Read());
    for (QStringList piece; !(piece = watch.HeldLines(4)).isEmpty();) {
        EXPECT_LE(piece.size(), 4);
        got += piece;
    }
    EXPECT_EQ(got, f.WholeLines());
    EXPECT_EQ(watch.NewLines(), QStringList{});
}

TEST(FollowWatch, HandsOverNothingBeforeTheChatWasRead) {
    Follow f;
    f.link.down = true;
    chatlink::FollowerWatch watch(f.follower, [&f] { return f.Read(); });
    EXPECT_EQ(watch.NewLines(), QStringList{});  // not the follower's placeholder text
    f.link.down = false;
    EXPECT_EQ(watch.NewLines(), f.WholeLines());
}

// The spool file: appended to while the transcript grows, written whole when it is read anew or
// when the file is not as the program left it.
class FollowSpool : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        hooks_.onAllText = [this](const QString& text) { game_->OnAllText(text); };
        session_ = std::make_unique<chatlink::LinkSession>(link_, game_script::kTitle, hooks_);
        game_ = std::make_unique<game::Game>(cards_, *session_);
        game_->StartUp();
        game_->SetSpoolPath(Spool());
        link_.AddLine(QStringLiteral("Ann: hello"));
        link_.AddLine(Banner(QStringLiteral("Kim")));
    }
    QString Spool() const { return dir_.filePath(QStringLiteral("temp.tmp")); }
    QByteArray SpoolBytes() const {
        QFile file(Spool());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    ino_t Inode() const {
        struct stat st {};
        return lstat(QFile::encodeName(Spool()).constData(), &st) == 0 ? st.st_ino : 0;
    }
    QByteArray Expected() const { return (link_.transcript + QStringLiteral("\r\n")).toUtf8(); }

    QTemporaryDir dir_;
    FollowingLink link_;
    testing_support::RecordingCardLibrary cards_;
    chatlink::LinkSession::Hooks hooks_;
    std::unique_ptr<chatlink::LinkSession> session_;
    std::unique_ptr<game::Game> game_;
};

TEST_F(FollowSpool, AppendedWhileTheTranscriptGrowsWrittenWholeWhenReadAnew) {
    game_->FindDealer();
    EXPECT_EQ(SpoolBytes(), Expected());
    const ino_t first = Inode();
    link_.AddLine(QStringLiteral("Kim: Player 1 - Ann"));
    link_.AddLine(QStringLiteral("Bob: caf\u00e9"));
    game_->Play(game::Move::GetPlayers);
    EXPECT_EQ(SpoolBytes(), Expected());
    EXPECT_EQ(Inode(), first) << "rewritten rather than appended";
    EXPECT_EQ(game_->controls().List2, QStringList{QStringLiteral("1 - Ann")});

    link_.session = "restarted";
    link_.AddLine(QStringLiteral("Cy: after the restart"));
    game_->Play(game::Move::GetPlayers);
    EXPECT_EQ(SpoolBytes(), Expected());
    EXPECT_NE(Inode(), first) << "a text read anew must replace the file";
}

TEST_F(FollowSpool, AFileChangedBehindTheProgramIsWrittenWhole) {
    const std::function<void(const QString&)> changes[] = {
        [](const QString& path) { QFile::remove(path); },
        [](const QString& path) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write("typed by the user\r\n");
        },
        [](const QString& path) {
            QFile::remove(path);
            ASSERT_EQ(symlink("elsewhere", QFile::encodeName(path).constData()), 0);
        },
    };
    for (const auto& change : changes) {
        game_->FindDealer();
        change(Spool());
        link_.AddLine(QStringLiteral("Ann: more"));
        game_->FindDealer();
        EXPECT_EQ(SpoolBytes(), Expected());
        EXPECT_FALSE(QFileInfo(Spool()).isSymLink());
        EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("elsewhere"))));
    }
}

// Watching the chat between clicks reads through the clicks' own follower: what the clicks see
// and what the spool file holds after each click stay as they are without watching.
TEST_F(FollowSpool, WatchingBetweenClicksLeavesTheClicksAndTheFileAsTheyWere) {
    chatlink::FollowerWatch watch(game_->transcript(), [this] { return game_->FollowChat(); });
    auto clickSees = [this](const char* what) {
        SCOPED_TRACE(what);
        game_->Play(game::Move::GetPlayers);
        EXPECT_EQ(game_->controls().WorldText, link_.transcript);
        EXPECT_EQ(game_->controls().ChatList,
                  chatlink::LinesAfterLastBanner(link_.transcript, game::BuildDealerMarker()));
        EXPECT_EQ(SpoolBytes(), Expected()) << "every line once, in order";
    };
    EXPECT_EQ(watch.NewLines().size(), 2);
    game_->FindDealer();  // the dealer's name, for the roster
    clickSees("the first click");
    const ino_t first = Inode();
    const QByteArray before = SpoolBytes();

    link_.AddLine(QStringLiteral("Kim: Player 1 - Ann"));
    EXPECT_EQ(watch.NewLines(), QStringList{QStringLiteral("Kim: Player 1 - Ann")});
    link_.AddLine(QStringLiteral("Kim: Player 2 - Bob"));
    EXPECT_EQ(watch.NewLines(), QStringList{QStringLiteral("Kim: Player 2 - Bob")});
    EXPECT_EQ(SpoolBytes(), before) << "the file follows the clicks, not the watch";
    EXPECT_EQ((game_->controls().WorldText.toString() + "\r\n").toUtf8(), before)
        << "the clicks' view moved without a click";
    EXPECT_EQ(game_->controls().ChatList, QStringList{});
    link_.AddLine(QStringLiteral("Bob: caf\u00e9"));
    clickSees("a click after the watch read twice");
    EXPECT_EQ(Inode(), first) << "rewritten rather than appended";
    EXPECT_EQ(game_->controls().List2, (QStringList{"1 - Ann", "2 - Bob"}));
    EXPECT_EQ(watch.HeldLines(), QStringList{QStringLiteral("Bob: caf\u00e9")});

    // The client starts again between two reads of the watch: a new transcript.
    link_.session = "restarted";
    link_.transcript = Banner(QStringLiteral("Kim"));
    EXPECT_EQ(watch.NewLines(), QStringList{Banner(QStringLiteral("Kim"))});
    link_.AddLine(QStringLiteral("Kim: Player 1 - Cy"));
    EXPECT_EQ(watch.NewLines(), QStringList{QStringLiteral("Kim: Player 1 - Cy")});
    clickSees("a click after a restart the watch read");
    EXPECT_NE(Inode(), first) << "a text read anew must replace the file";
    EXPECT_EQ(game_->controls().List2, QStringList{QStringLiteral("1 - Cy")});
}

// The spool file is written once the click is over; any read before that writes it first, so
// the file takes every line once and in order, and holds what the last click read.
TEST_F(FollowSpool, AWriteLeftForLaterIsDoneBeforeTheNextRead) {
    std::vector<std::function<void()>> later;
    game::Game::Environment env;
    env.later = [&later](std::function<void()> work) { later.push_back(std::move(work)); };
    game_ = std::make_unique<game::Game>(cards_, *session_, env);
    game_->StartUp();
    game_->SetSpoolPath(Spool());
    auto runLater = [&later] {
        for (auto& work : std::exchange(later, {})) {
            work();
        }
    };

    game_->FindDealer();
    EXPECT_FALSE(QFileInfo::exists(Spool())) << "written during the click";
    ASSERT_EQ(later.size(), 1u);
    runLater();
    EXPECT_EQ(SpoolBytes(), Expected());

    // A click, then the watch reads on before the work left for later has run.
    link_.AddLine(QStringLiteral("Ann: one"));
    game_->FindDealer();
    const QByteArray afterClick = Expected();
    link_.AddLine(QStringLiteral("Ann: two"));
    ASSERT_TRUE(game_->FollowChat());
    EXPECT_EQ(SpoolBytes(), afterClick);
    runLater();
    EXPECT_EQ(SpoolBytes(), afterClick) << "the lines only watching read went to the file";

    // Two clicks before the work of the first has run: the second does it before it reads.
    link_.AddLine(QStringLiteral("Ann: three"));
    game_->FindDealer();
    link_.AddLine(QStringLiteral("Ann: four"));
    game_->FindDealer();
    EXPECT_EQ(later.size(), 2u);
    runLater();
    EXPECT_EQ(SpoolBytes(), Expected());

    // A program that ends before the work has run writes it as it goes.
    link_.AddLine(QStringLiteral("Ann: five"));
    game_->FindDealer();
    game_.reset();
    later.clear();
    EXPECT_EQ(SpoolBytes(), Expected());
}

// A whole text read as a string is kept as UTF-8: pairs of surrogates whole, a lone surrogate
// "?", as in the spool file.
TEST(Follow, AWholeTextReadAsAStringIsKeptAsUtf8) {
    const QString pair = QString::fromUtf8("\xF0\x9F\x82\xA1");  // a playing card, two halves
    const QString cases[] = {
        QString(),
        QStringLiteral("Ann: plain\r\nBob: text"),
        QStringLiteral("Zo\u00eb: ") + pair + pair + QStringLiteral(" and ") + pair,
        QStringLiteral("lone ") + QChar(0xD83C) + QStringLiteral(" high, lone ") + QChar(0xDCA1),
        QStringLiteral("\r\nAnn: a lone\rCR\r\rBob: a lone\nLF, then an empty line\r\n\r\n"),
    };
    for (const QString& text : cases) {
        chatlink::TranscriptFollower follower;
        follower.TakeWholeText(text);
        EXPECT_EQ(follower.Text().utf8(), text.toUtf8()) << text.toStdString();
        EXPECT_EQ(follower.AllLines(), chatlink::SplitChatLines(text)) << text.toStdString();
        ExpectEachLineAsUtf8(follower.AllLines());
    }
}

// Reads that add lines to a text of megabytes: the lines, the banner and the whole text are the
// same as for the text read at once, wherever the kept pieces begin and end.
TEST(Follow, ManyReadsAfterABigTextKeepEveryLine) {
    const QString marker = QStringLiteral("BANNER");
    QByteArray whole;
    for (int i = 0; whole.size() < (3 << 20) / 2; ++i) {
        whole += "Ann: line " + QByteArray::number(i) + " caf\xc3\xa9\r\n";
    }
    whole += "Kim: BANNER one";
    chatlink::TranscriptFollower follower;
    follower.SetMarker(marker);
    chatlink::NewText first;
    first.session = "s";
    first.bytes = whole.size();
    first.text = whole;
    ASSERT_TRUE(follower.TakeNewText(first));
    // A view taken halfway reads the same text after the reads that came later.
    chatlink::ChatText halfway;
    chatlink::ChatLines halfwayLines;
    QByteArray wholeHalfway;
    for (int read = 0; read < 400; ++read) {
        if (read == 200) {
            halfway = follower.Text();
            halfwayLines = follower.AllLines();
            wholeHalfway = whole;
        }
        QByteArray added;
        for (int i = 0; i < 1 + read % 7; ++i) {
            added += "\r\nBob: read " + QByteArray::number(read) + " line " +
                     QByteArray::number(i) + QByteArray(read * 40, 'x');
        }
        if (read % 100 == 50) {
            added += "\r\nKim: BANNER " + QByteArray::number(read);
        }
        if (read == 300) {  // more lines than the starts' room holds, in one read
            added += QByteArray("\r\nC: x").repeated(100'000);
        }
        if (read % 50 == 7) {  // empty lines, one of them the last
            added += "\r\n\r\nD: after an empty line\r\n";
        }
        chatlink::NewText update;
        update.session = "s";
        update.from = whole.size();
        update.bytes = added.size();
        update.text = added;
        ASSERT_TRUE(follower.TakeNewText(update)) << "read " << read;
        whole += added;
    }
    const QString text = QString::fromUtf8(whole);
    EXPECT_EQ(follower.Text().utf8(), whole);
    EXPECT_EQ(halfway.utf8(), wholeHalfway);
    EXPECT_EQ(follower.AllLines(), chatlink::SplitChatLines(text));
    EXPECT_EQ(follower.LinesAfterBanner(), chatlink::LinesAfterLastBanner(text, marker));
    EXPECT_EQ(follower.BannerLine(), QStringLiteral("Kim: BANNER 350"));
    ExpectEachLineAsUtf8(follower.AllLines());
    ExpectEachLineAsUtf8(follower.LinesAfterBanner());
    ExpectEachLineAsUtf8(halfwayLines);
}

}  // namespace
