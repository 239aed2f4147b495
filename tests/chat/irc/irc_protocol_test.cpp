// The socket-free protocol pieces: the nick tried after a refusal, CTCP answers, and the
// outgoing queue's pacing and carried lines.
#include "chat/irc/irc_protocol.h"
#include "chat/irc/outgoing_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace irc {
namespace {

using namespace std::chrono_literals;

// `maxLength` is both an input and an output: NextNick may lower it, and the lowered value is
// expected in `maxLengthAfter`.
struct NickCase {
    const char* name;
    QString wanted;
    QString tried;
    int attempt;
    bool refused;  // 432, erroneous nick; else in use, collision or unavailable
    int maxLength;
    QString next;
    int maxLengthAfter;
};

TEST(NextNickTest, TakesAnotherNickNeverTheOneRefused) {
    const QString longest(kLongestNick, u'x');
    // Expected numbering: the suffix is the attempt plus one, and it replaces the wanted nick's
    // own trailing digits. When "ann2" was the nick tried, Ann2 equals it ignoring case, so Ann3
    // comes next. A refused 11-character nick lowers the limit to 9 and gives Christop2, while a
    // refused short nick falls back to Guest2.
    const NickCase cases[] = {
        {"in use: a number", "Ann", "Ann", 1, false, 30, "Ann2", 30},
        {"in use again: the next number", "Ann", "Ann2", 2, false, 30, "Ann3", 30},
        {"the wanted nick's own digits are replaced", "Bob7", "Bob7", 1, false, 30, "Bob2", 30},
        {"never the refused nick in other case", "Ann", "ann2", 1, false, 30, "Ann3", 30},
        {"a longest nick makes room for the digits", longest, longest, 1, false, 30,
         longest.left(29) + "2", 30},
        {"refused and long: shorter nicks from now on", "Christopher", "Christopher", 1, true, 30,
         "Christop2", 9},
        {"refused and short: the nick is not allowed, a guest nick", "Ann", "Ann", 1, true, 30,
         "Guest2", 30},
        {"after shrinking, in use keeps the short length", "Christopher", "Christop2", 2, false, 9,
         "Christop3", 9},
    };
    // The limit is copied for each case, because NextNick writes through the pointer.
    for (const NickCase& c : cases) {
        int maxLength = c.maxLength;
        EXPECT_EQ(NextNick(c.wanted, c.tried, c.attempt, c.refused, &maxLength), c.next) << c.name;
        EXPECT_EQ(maxLength, c.maxLengthAfter) << c.name;
    }
}

TEST(CtcpTest, RequestsAreAnsweredOrDropped) {
    struct Case {
        QByteArray raw;
        const char* answer;  // nullptr: no answer
    };
    // A fixed UTC clock makes the TIME answer exact, with a Z suffix.
    const QDateTime now(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    // Some literals are split after "\x01" because the next letter (A, C or F) is a hex digit and
    // would otherwise join the escape. A CR inside a PING argument comes back as a space, so the
    // echo cannot start a new command. CLIENTINFO without a closing \x01 is still answered, while
    // ACTION, unknown requests and an empty request get no answer.
    const Case cases[] = {
        {"\x01VERSION\x01", "\x01VERSION velmora-client\x01"},
        {"\x01version\x01", "\x01VERSION velmora-client\x01"},
        {"\x01PING 12345\x01", "\x01PING 12345\x01"},
        {"\x01PING a\rQUIT\x01", "\x01PING a QUIT\x01"},
        {"\x01TIME\x01", "\x01TIME 2026-01-02T03:04:05Z\x01"},
        {"\x01"
         "CLIENTINFO",
         "\x01"
         "CLIENTINFO ACTION CLIENTINFO PING TIME VERSION\x01"},
        {"\x01"
         "ACTION waves\x01",
         nullptr},
        {"\x01"
         "FINGER\x01",
         nullptr},
        {"\x01\x01", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<QByteArray> answer = CtcpAnswer(ParseCtcp(c.raw), now);
        if (c.answer == nullptr) {
            EXPECT_FALSE(answer.has_value()) << c.raw.constData();
        } else {
            EXPECT_EQ(answer.value_or("(none)"), QByteArray(c.answer)) << c.raw.constData();
        }
    }
    // The arguments keep their inner spaces: everything after the first blank.
    EXPECT_EQ(ParseCtcp("\x01"
                        "ACTION waves hello\x01")
                  .args,
              "waves hello");
}

TEST(RegistrationTest, PasswordFirstAndARealNameThatCannotAddACommand) {
    // With a password, PASS goes first.
    EXPECT_EQ(RegistrationLines("s3cret", "Ann", "Ann Lee"),
              (QList<QByteArray>{"PASS :s3cret", "NICK Ann", "USER velmora 0 * :Ann Lee"}));
    // An empty password sends no PASS. A real name made only of CR and LF falls back to the
    // default real name.
    EXPECT_EQ(RegistrationLines({}, "Ann", "\r\n"),
              (QList<QByteArray>{"NICK Ann", "USER velmora 0 * :Velmora"}));
    // The real name is cut to 100 bytes: a name of 300 bytes gives 18 + 100 = 118.
    EXPECT_EQ(RegistrationLines({}, "Ann", QString(300, u'r')).last().size(),
              QByteArray("USER velmora 0 * :").size() + 100);
    // A newline in the reason becomes a space, and an empty reason gives a bare QUIT.
    EXPECT_EQ(QuitLine("bye\nJOIN #x"), "QUIT :bye JOIN #x");
    EXPECT_EQ(QuitLine(QString()), "QUIT");
}

TEST(TopicLineTest, TheTextCannotAddACommandAndIsCutBetweenCharacters) {
    // CR and LF each become a space, which is why there are two blanks before QUIT.
    EXPECT_EQ(TopicLine(QStringLiteral("#velmora"), QStringLiteral("cards\r\nQUIT :x")),
              "TOPIC #velmora :cards  QUIT :x");
    // 389 bytes and a two-byte character: the character does not fit, and is not cut in half.
    const QString text = QString(389, u'x') + QStringLiteral("é and more");
    EXPECT_EQ(TopicLine(QStringLiteral("#velmora"), text),
              "TOPIC #velmora :" + QByteArray(389, 'x'));
    EXPECT_EQ(TopicLine(QStringLiteral("#velmora"), QString(388, u'x') + QStringLiteral("é!")),
              "TOPIC #velmora :" + QByteArray(388, 'x') + "\xc3\xa9");
}

TEST(IrcProtocolTest, ThrottlesAndConnectionLimitsPassBansDoNot) {
    struct Case {
        const char* error;
        bool passes;
        bool throttle;
    };
    const Case cases[] = {
        {"Your host is trying to (re)connect too fast -- throttled", true, true},
        {"Closing Link: 127.0.0.1 (Throttled: Reconnecting too fast)", true, true},
        {"No more connections allowed from your host via this connect class (local)", true, false},
        {"Too many connections from your IP address", true, false},
        {"Closing Link: 127.0.0.1 (K-Lined)", false, false},
        {"You are banned from this server", false, false},
        {"Bad Password", false, false},
    };
    for (const Case& c : cases) {
        const std::optional<PassingRefusal> r = PassingRefusalOf(QString::fromUtf8(c.error));
        EXPECT_EQ(r.has_value(), c.passes) << c.error;
        if (r) {
            EXPECT_EQ(r->throttle, c.throttle) << c.error;
            // The advice names the server setting that its operator could raise for this kind of
            // refusal.
            EXPECT_TRUE(r->advice.contains(c.throttle ? "throttle" : "number_per_ip")) << c.error;
        }
    }
}

// Everything the queue lets go at `now`.
std::vector<std::string> Drain(OutgoingQueue& queue, FloodGate::Clock::time_point now) {
    std::vector<std::string> sent;
    std::chrono::milliseconds wait{0};
    // TakeReady returns nothing once the queue is empty or the gate is shut. In the second case,
    // the wait until the next line is written to `wait`.
    while (const std::optional<QByteArray> line = queue.TakeReady(now, &wait)) {
        sent.push_back(line->toStdString());
    }
    return sent;
}

TEST(OutgoingQueueTest, PacesLinesThroughTheGate) {
    // The arguments, judged by the checks below, are a limit of 10 lines, a burst of 2 and an
    // interval of 400 ms.
    OutgoingQueue queue(10, 2, 400ms);
    for (const char* line : {"a", "b", "c"}) {
        queue.Push(line);
    }
    // 10 − 3 queued lines = 7.
    EXPECT_EQ(queue.Room(), 7);
    const auto t0 = FloodGate::Clock::now();
    EXPECT_EQ(Drain(queue, t0), (std::vector<std::string>{"a", "b"}));
    std::chrono::milliseconds wait{0};
    EXPECT_FALSE(queue.TakeReady(t0, &wait).has_value());
    EXPECT_EQ(wait, 400ms);
    EXPECT_EQ(Drain(queue, t0 + 400ms), std::vector<std::string>{"c"});
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(OutgoingQueueTest, OnlyMessagesYoungEnoughOutliveALostConnection) {
    struct Case {
        const char* name;
        qint64 backAfterMs;
        int stale;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"back at once", 0, 0, {"PRIVMSG #v :1", "PRIVMSG bob :2"}},
        {"back just in time", OutgoingQueue::kCarryMs, 0, {"PRIVMSG #v :1", "PRIVMSG bob :2"}},
        {"back too late", OutgoingQueue::kCarryMs + 1, 2, {}},
    };
    for (const Case& c : cases) {
        OutgoingQueue queue(10, 100, 1ms);
        for (const char* line : {"JOIN #v", "PRIVMSG #v :1", "NOTICE bob :x", "PRIVMSG bob :2"}) {
            queue.Push(line);
        }
        // Of the four lines, only the two PRIVMSGs are carried. Carrying them empties the queue.
        EXPECT_EQ(queue.CarryOver(5000), 2) << c.name;
        EXPECT_TRUE(queue.IsEmpty()) << c.name;
        queue.Restart();
        // Restored lines go after lines pushed on the new connection, so registration comes first.
        queue.Push("NICK me");
        // Restore returns the number of carried lines dropped as stale. Exactly kCarryMs still
        // counts as young, while one more millisecond drops both.
        EXPECT_EQ(queue.Restore(5000 + c.backAfterMs), c.stale) << c.name;
        std::vector<std::string> expected{"NICK me"};
        expected.insert(expected.end(), c.sent.begin(), c.sent.end());
        EXPECT_EQ(Drain(queue, FloodGate::Clock::now()), expected) << c.name;
        EXPECT_EQ(queue.Restore(5000), 0) << c.name << ": restored only once";
    }
}

TEST(OutgoingQueueTest, CarriedLinesKeepTheNewestWithinTheLimit) {
    // The carry limit is 3 lines.
    OutgoingQueue queue(3, 100, 1ms);
    for (const char* line : {"PRIVMSG a :1", "PRIVMSG a :2", "PRIVMSG a :3"}) {
        queue.Push(line);
    }
    EXPECT_EQ(queue.CarryOver(0), 3);
    queue.Push("PRIVMSG a :4");
    queue.Push("PRIVMSG a :5");
    // The return value counts only the lines carried this time. The five carried lines in total
    // are trimmed to the newest three, so 1 and 2 are lost.
    EXPECT_EQ(queue.CarryOver(10), 2);
    queue.Restore(20);
    EXPECT_EQ(Drain(queue, FloodGate::Clock::now()),
              (std::vector<std::string>{"PRIVMSG a :3", "PRIVMSG a :4", "PRIVMSG a :5"}));
    queue.DropCarried();
}

}  // namespace
}  // namespace irc
