// Pacing as servers take it: lines and bytes, and the PING that says the server read our lines.
#include "chat/irc/flood_gate.h"
#include "chat/irc/outgoing_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace irc {
namespace {

using namespace std::chrono_literals;
using Time = FloodGate::Clock::time_point;

TEST(FloodGateBytesTest, LongLinesWaitForTheServerToReadWhatIsOnItsWay) {
    // A budget of 1000 bytes read at 500 bytes a second, and lines enough for any of it.
    FloodGate gate(10, 1ms, 1000, 500);
    const Time t0{};
    EXPECT_TRUE(gate.TryTake(t0, 400));
    EXPECT_TRUE(gate.TryTake(t0, 400));
    EXPECT_FALSE(gate.TryTake(t0, 400)) << "1200 bytes would be on their way";
    // 200 of the 800 must be read first: 400 ms.
    EXPECT_EQ(gate.WaitFor(t0, 400), 400ms);
    EXPECT_FALSE(gate.TryTake(t0 + 399ms, 400));
    EXPECT_TRUE(gate.TryTake(t0 + 400ms, 400));
    // A short line fits where a long one does not.
    EXPECT_TRUE(gate.TryTake(t0 + 600ms, 100));
}

TEST(FloodGateBytesTest, ALineOverTheWholeBudgetGoesOnceNothingIsOnItsWay) {
    FloodGate gate(10, 1ms, 300, 100);
    const Time t0{};
    EXPECT_TRUE(gate.TryTake(t0, 500));
    EXPECT_FALSE(gate.TryTake(t0 + 1s, 500));
    EXPECT_EQ(gate.WaitFor(t0 + 1s, 500), 4s);
    EXPECT_TRUE(gate.TryTake(t0 + 5s, 500));
}

TEST(FloodGateBytesTest, BothLimitsHold) {
    // Stock pacing: 4 lines at once, then one a second; 1280 bytes read at 512 a second.
    FloodGate gate(4, 1000ms, 1280, 512);
    const Time t0{};
    // Short lines: the line count decides.
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(gate.TryTake(t0, 50)) << i;
    }
    EXPECT_FALSE(gate.TryTake(t0, 50));
    EXPECT_EQ(gate.WaitFor(t0, 50), 1000ms);
    // Long lines after a rest: the bytes decide, within the burst of lines.
    const Time t1 = t0 + 60s;
    EXPECT_TRUE(gate.TryTake(t1, 500));
    EXPECT_TRUE(gate.TryTake(t1, 500));
    EXPECT_FALSE(gate.TryTake(t1, 500));
    EXPECT_GT(gate.WaitFor(t1, 500), 0ms);
}

// The most bytes a server holds unread when a client sends `lines` lines of `bytes` each as fast
// as the stock pacing lets them go, and the server reads one line every `readEvery` (in order,
// each no sooner than it came).
int WorstUnread(int lines, int bytes, std::chrono::milliseconds readEvery) {
    FloodGate gate(4, 1000ms, 1280, 512);
    Time now{};
    std::vector<Time> sent;
    while (static_cast<int>(sent.size()) < lines) {
        if (gate.TryTake(now, bytes)) {
            sent.push_back(now);
        } else {
            now += gate.WaitFor(now, bytes);
        }
    }
    std::vector<Time> read;
    for (const Time s : sent) {
        read.push_back(read.empty() ? s : std::max(s, read.back() + readEvery));
    }
    int worst = 0;
    for (size_t i = 0; i < sent.size(); ++i) {
        int unread = 0;
        for (size_t j = 0; j <= i; ++j) {
            unread += read[j] > sent[i] ? bytes : 0;
        }
        worst = std::max(worst, unread);
    }
    return worst;
}

TEST(FloodGateBytesTest, AStockServerNeverHoldsMoreThanItTakes) {
    // ircd-hybrid drops a client with more than 2,560 bytes unread and reads about one line a
    // second once flooding; InspIRCd reads one a second after a burst of ten.
    for (const int bytes : {40, 200, 400, 512}) {
        EXPECT_LE(WorstUnread(60, bytes, 1000ms), 2560) << bytes << " bytes a line";
    }
}

// Everything the queue lets go at `now`.
std::vector<std::string> Drain(OutgoingQueue& queue, Time now) {
    std::vector<std::string> sent;
    std::chrono::milliseconds wait{0};
    while (const std::optional<QByteArray> line = queue.TakeReady(now, &wait)) {
        sent.push_back(line->toStdString());
    }
    return sent;
}

TEST(OutgoingQueueTakenTest, APingFollowsTheLinesAskedAboutAheadOfLaterOnes) {
    OutgoingQueue queue(10, 100, 1ms);
    const Time t0{};
    queue.Push("NICK a");
    queue.Push("PRIVMSG #v :deal");
    EXPECT_EQ(queue.Pushed(), 2u);
    queue.AskTaken();
    queue.Push("PRIVMSG #v :reply");
    EXPECT_EQ(Drain(queue, t0), (std::vector<std::string>{"NICK a", "PRIVMSG #v :deal",
                                                          "PING :taken-2", "PRIVMSG #v :reply"}));
    EXPECT_EQ(queue.Taken(), 0u);
    // Another question while the PING is out waits for its answer: one PING at a time.
    queue.AskTaken();
    EXPECT_TRUE(Drain(queue, t0).empty());
    EXPECT_FALSE(queue.OnPong("velmora").has_value()) << "the keep-alive's answer";
    EXPECT_FALSE(queue.OnPong("taken-1").has_value()) << "not the PING on its way";
    EXPECT_EQ(queue.OnPong("taken-2"), 2u);
    EXPECT_EQ(Drain(queue, t0), std::vector<std::string>{"PING :taken-3"});
    EXPECT_EQ(queue.OnPong("taken-3"), 3u);
    EXPECT_FALSE(queue.OnPong("taken-3").has_value()) << "answered once";
    EXPECT_TRUE(Drain(queue, t0).empty()) << "nothing more to ask";
}

TEST(OutgoingQueueTakenTest, ThePingIsPacedAndWaitsForRegistration) {
    OutgoingQueue queue(10, 1, 1000ms);
    const Time t0{};
    queue.Restart();  // a new connection: not registered yet
    queue.Push("NICK a");
    queue.AskTaken();
    EXPECT_EQ(Drain(queue, t0), std::vector<std::string>{"NICK a"});
    EXPECT_FALSE(queue.HasWork()) << "no PING before the welcome";
    queue.AllowPing();
    EXPECT_TRUE(queue.HasWork());
    std::chrono::milliseconds wait{0};
    EXPECT_FALSE(queue.TakeReady(t0, &wait).has_value());
    EXPECT_EQ(wait, 1000ms) << "the PING is a line like any other";
    EXPECT_EQ(Drain(queue, t0 + 1s), std::vector<std::string>{"PING :taken-1"});
    // The connection drops with the PING out: the next one asks again once registered.
    queue.Restart();
    EXPECT_FALSE(queue.OnPong("taken-1").has_value());
    queue.Push("NICK a");
    EXPECT_EQ(Drain(queue, t0 + 2s), std::vector<std::string>{"NICK a"});
    queue.AllowPing();  // the welcome
    EXPECT_EQ(Drain(queue, t0 + 3s), std::vector<std::string>{"PING :taken-2"});
    EXPECT_EQ(queue.OnPong("taken-2"), 2u) << "the lines lost with the connection count as read";
}

}  // namespace
}  // namespace irc
