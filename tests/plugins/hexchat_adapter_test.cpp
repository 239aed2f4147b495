// The HexChat plugin with HexChat faked: the functions a plugin calls are defined here, and the
// test plays HexChat's part, handing the plugin server lines and print events as HexChat does.
#include "plugins/hexchat/hexchat_adapter.h"

#include "common/linkproto/link_wire.h"
#include "common/linkproto/socket_path.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// One struct serves every hook kind: only one of the three callbacks is set, by the hexchat_hook_*
// function that made it. `name` is the key that Find looks up.
struct _hexchat_hook {
    std::string name;
    int (*words)(char*[], char*[], void*) = nullptr;
    int (*print)(char*[], void*) = nullptr;
    int (*ready)(int, int, void*) = nullptr;  // a descriptor's hook
    // The value stays -1 for hooks that are not descriptor hooks.
    int fd = -1;
    int flags = 0;
    void* user = nullptr;
};
// A tab is identified only by its channel name; the server tab's name is empty.
struct _hexchat_context {
    std::string channel;
};
// `at` counts the calls to hexchat_list_next, so the current entry is nicks[at - 1].
struct _hexchat_list {
    std::vector<std::string> nicks;
    size_t at = 0;
};

namespace {

// The client as the plugin sees it.
struct FakeHexchat {
    // The hooks are owned here, and the plugin holds raw pointers to them until hexchat_unhook
    // erases them.
    std::vector<std::unique_ptr<_hexchat_hook>> hooks;
    _hexchat_context server{""};
    _hexchat_context channel{"#velmora"};
    _hexchat_context query{"Dealer"};  // the tab HexChat opens for a private message
    // When `joined` is false, hexchat_find_context finds no channel tab. When `connected` is
    // false, the "server" info is null.
    bool joined = true;
    bool connected = true;
    // This is the tab that hexchat_command and the "channel" info use. It starts on the server
    // tab, so a test can see whether the plugin puts it back.
    _hexchat_context* current = &server;
    std::string nick = "Kim";
    std::vector<std::string> users{"Kim", "Dealer"};
    std::map<std::string, std::string> prefs;
    std::vector<std::string> printed;
    std::vector<std::string> commands;  // with the channel they ran in: "#velmora: SAY hi"

    // It returns the first hook with that name, or null. The callers dereference the result, so
    // the plugin must already have hooked the event.
    _hexchat_hook* Find(const std::string& name) {
        for (auto& h : hooks) {
            if (h->name == name) {
                return h.get();
            }
        }
        return nullptr;
    }
    // A line from the server, as the "RAW LINE" hook has it.
    void Raw(const std::string& line) {
        // The line is copied because the hook takes a mutable char*. Only word_eol[1] is set: the
        // hook gets the whole line there and no split words.
        std::string copy = line;
        char* word[32] = {};
        char* word_eol[32] = {};
        word_eol[1] = copy.data();
        Find("RAW LINE")->words(word, word_eol, Find("RAW LINE")->user);
    }
    void Print(const std::string& event, _hexchat_context* where, std::string a, std::string b) {
        // The current tab is switched for the duration of the callback, so the plugin sees the tab
        // the event printed in, and is then restored.
        _hexchat_context* was = current;
        current = where;
        char* word[32] = {};
        word[1] = a.data();
        word[2] = b.data();
        Find(event)->print(word, Find(event)->user);
        current = was;
    }
    // The line is split on single spaces into at most 30 words. Each word_eol entry is the same
    // word, not the rest of the line. "VELMORA CHANNEL #velmora" gives word[1..3] = VELMORA,
    // CHANNEL, #velmora. A trailing or doubled space yields an empty word.
    void Command(std::string line) {
        std::vector<std::string> parts;
        char* word[32] = {};
        char* word_eol[32] = {};
        size_t i = 1;
        size_t start = 0;
        std::string copy = line;
        while (i < 31 && start <= copy.size()) {
            const size_t space = copy.find(' ', start);
            // Passing npos as the length takes the rest of the string. Setting start to size + 1
            // then ends the loop.
            parts.push_back(copy.substr(start, space == std::string::npos ? space : space - start));
            start = space == std::string::npos ? copy.size() + 1 : space + 1;
            ++i;
        }
        for (size_t k = 0; k < parts.size(); ++k) {
            word[k + 1] = parts[k].data();
            word_eol[k + 1] = parts[k].data();
        }
        Find("VELMORA")->words(word, word_eol, Find("VELMORA")->user);
    }
    // HexChat's loop: calls the descriptors' hooks as they are ready, until none is for `ms`.
    void Pump(int ms = 20) {
        for (;;) {
            std::vector<pollfd> fds;
            for (const auto& h : hooks) {
                if (h->ready) {
                    fds.push_back({h->fd,
                                   short(((h->flags & HEXCHAT_FD_READ) ? POLLIN : 0) |
                                         ((h->flags & HEXCHAT_FD_WRITE) ? POLLOUT : 0)),
                                   0});
                }
            }
            // The loop returns once `ms` pass with no descriptor ready, or on a poll error.
            if (poll(fds.data(), fds.size(), ms) <= 0) {
                return;
            }
            for (const pollfd& p : fds) {
                // A hook called before may have removed this one.
                for (const auto& h : hooks) {
                    if (p.revents != 0 && h->ready && h->fd == p.fd) {
                        // The hook is called with the flags it registered, not with which
                        // condition fired. The break stops after the first hook found for the
                        // descriptor.
                        h->ready(h->fd, h->flags, h->user);
                        break;
                    }
                }
            }
        }
    }
};

// The extern "C" functions can reach the test's state only through this global. SetUp installs it,
// TearDown clears it, and a test may point it at another fake.
FakeHexchat* fake = nullptr;
// This zeroed handle is what the plugin is given; none of the fake functions look at it.
_hexchat_plugin handle{};

_hexchat_hook* AddHook(const char* name) {
    fake->hooks.push_back(std::make_unique<_hexchat_hook>());
    fake->hooks.back()->name = name;
    return fake->hooks.back().get();
}

}  // namespace

extern "C" {

hexchat_hook* hexchat_hook_command(hexchat_plugin*, const char* name, int,
                                   int (*callback)(char*[], char*[], void*), const char*,
                                   void* userdata) {
    _hexchat_hook* h = AddHook(name);
    h->words = callback;
    h->user = userdata;
    return h;
}
hexchat_hook* hexchat_hook_server(hexchat_plugin*, const char* name, int,
                                  int (*callback)(char*[], char*[], void*), void* userdata) {
    _hexchat_hook* h = AddHook(name);
    h->words = callback;
    h->user = userdata;
    return h;
}
hexchat_hook* hexchat_hook_print(hexchat_plugin*, const char* name, int,
                                 int (*callback)(char*[], void*), void* userdata) {
    _hexchat_hook* h = AddHook(name);
    h->print = callback;
    h->user = userdata;
    return h;
}
hexchat_hook* hexchat_hook_fd(hexchat_plugin*, int fd, int flags, int (*callback)(int, int, void*),
                              void* userdata) {
    // Descriptor hooks are named "fd N", which keeps them from matching any event name passed to
    // Find.
    _hexchat_hook* h = AddHook(("fd " + std::to_string(fd)).c_str());
    h->ready = callback;
    h->fd = fd;
    h->flags = flags;
    h->user = userdata;
    return h;
}
void* hexchat_unhook(hexchat_plugin*, hexchat_hook* hook) {
    // This destroys the hook the plugin handed back, matching it by pointer.
    std::erase_if(fake->hooks, [hook](const auto& h) { return h.get() == hook; });
    return nullptr;
}
void hexchat_print(hexchat_plugin*, const char* text) {
    fake->printed.push_back(text);
}
void hexchat_command(hexchat_plugin*, const char* command) {
    // Each command is recorded with the tab it ran in, e.g. "#velmora: SAY hi all".
    fake->commands.push_back(fake->current->channel + ": " + command);
}
int hexchat_set_context(hexchat_plugin*, hexchat_context* ctx) {
    fake->current = ctx;
    return 1;
}
hexchat_context* hexchat_find_context(hexchat_plugin*, const char*, const char* channel) {
    // Only the channel tab can be found, only while `joined` is true and only by an exact name
    // match; the server argument is ignored.
    return fake->joined && channel && fake->channel.channel == channel ? &fake->channel : nullptr;
}
hexchat_context* hexchat_get_context(hexchat_plugin*) {
    return fake->current;
}
const char* hexchat_get_info(hexchat_plugin*, const char* id) {
    const std::string what = id;
    if (what == "nick") {
        return fake->nick.c_str();
    }
    if (what == "channel") {
        return fake->current->channel.c_str();
    }
    if (what == "server") {
        // "irc.example" is returned while connected, null otherwise. Any unknown id also gets
        // null.
        return fake->connected ? "irc.example" : nullptr;
    }
    return nullptr;
}
hexchat_list* hexchat_list_get(hexchat_plugin*, const char* name) {
    // The users list is offered only while the channel tab is current. Each call returns a new
    // snapshot that hexchat_list_free deletes.
    if (std::string(name) != "users" || fake->current != &fake->channel) {
        return nullptr;
    }
    return new _hexchat_list{fake->users, 0};
}
int hexchat_list_next(hexchat_plugin*, hexchat_list* list) {
    // The counter is incremented first, so with two users the calls return 1, 1, then 0.
    return ++list->at <= list->nicks.size();
}
const char* hexchat_list_str(hexchat_plugin*, hexchat_list* list, const char* name) {
    return std::string(name) == "nick" ? list->nicks[list->at - 1].c_str() : nullptr;
}
void hexchat_list_free(hexchat_plugin*, hexchat_list* list) {
    delete list;
}
int hexchat_pluginpref_set_str(hexchat_plugin*, const char* var, const char* value) {
    fake->prefs[var] = value;
    return 1;
}
int hexchat_pluginpref_get_str(hexchat_plugin*, const char* var, char* dest) {
    const auto it = fake->prefs.find(var);
    if (it == fake->prefs.end()) {
        return 0;
    }
    // At most 512 bytes are written, including the terminator, so a longer value is cut. An unset
    // name returns 0 and leaves `dest` untouched.
    std::snprintf(dest, 512, "%s", it->second.c_str());
    return 1;
}

}  // extern "C"

namespace {

class HexchatPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Each test sets VELMORA_LINK_SOCKET to a fresh path in its own temporary folder. `fake`
        // is installed before the plugin is ever created.
        qputenv("VELMORA_LINK_SOCKET", QFile::encodeName(dir.filePath(QStringLiteral("link"))));
        fake = &hexchat;
    }
    void TearDown() override {
        // The link is destroyed while `fake` still points at this fixture, so any HexChat call
        // made during its teardown finds the fake.
        link.reset();
        fake = nullptr;
        qunsetenv("VELMORA_LINK_SOCKET");
    }
    // A test that needs a remembered channel sets prefs before calling this.
    void Load() {
        link = std::make_unique<plugins::HexchatLink>(&handle);
        link->Start();
    }
    QStringList Lines() const {
        const QByteArray text = link->feed().Text();
        // Splitting empty text would give one empty line, so empty text is mapped to an empty list
        // instead.
        return text.isEmpty() ? QStringList()
                              : QString::fromUtf8(text).split(QStringLiteral("\r\n"));
    }

    QTemporaryDir dir;
    FakeHexchat hexchat;
    std::unique_ptr<plugins::HexchatLink> link;
};

// HexChat's events become the transcript's five shapes for the chosen channel, the members it
// had when the plugin was loaded included.
TEST_F(HexchatPlugin, EventsBecomeTheTranscriptsLines) {
    Load();
    hexchat.Command("VELMORA CHANNEL #velmora");
    // The channel chosen by command is stored as the plugin preference "channel".
    EXPECT_EQ(hexchat.prefs["channel"], "#velmora");  // remembered
    struct Step {
        std::string event;  // "RAW LINE" or a print event
        _hexchat_context* where;
        std::string a, b;
        QStringList expected;
    };
    // Each step lists only the lines it must add. The banner's \x02 codes are stripped, an action
    // is wrapped in asterisks, and a message in the server tab adds nothing. A PART without a
    // leading colon is still read. A JOIN to another channel adds nothing.
    const Step steps[] = {
        {"RAW LINE",
         nullptr,
         ":Dealer!d@h PRIVMSG #velmora :\x02***\x02 banner",
         "",
         {"Dealer: *** banner"}},
        {"Your Message", &hexchat.channel, "Kim", "hello", {"Kim: hello"}},
        {"Your Action", &hexchat.channel, "Kim", "waves", {"Kim: *waves*"}},
        {"Your Message", &hexchat.server, "Kim", "in another tab", {}},
        {"Message Send", &hexchat.server, "Dealer", "I'm in", {"ESP to Dealer: I'm in"}},
        // Once the dealer's tab is open, what is sent to it prints there as "Your Message".
        {"Your Message",
         &hexchat.query,
         "Kim",
         "DISCARD0044230000",
         {"ESP to Dealer: DISCARD0044230000"}},
        {"RAW LINE",
         nullptr,
         ":Dealer!d@h PRIVMSG Kim :DEAL0102030405",
         "",
         {"ESP from Dealer: DEAL0102030405"}},
        {"RAW LINE", nullptr, ":Lee!l@h JOIN :#velmora", "", {"Lee has arrived."}},
        {"RAW LINE", nullptr, "Lee!l@h PART #velmora", "", {"Lee has left."}},  // no colon
        {"RAW LINE", nullptr, ":Dealer!d@h QUIT :bye", "", {"Dealer has left."}},
        {"RAW LINE", nullptr, ":Max!m@h JOIN #other", "", {}},
    };
    for (const Step& s : steps) {
        // Only the lines added by this step are compared, so earlier steps cannot mask a wrong
        // one.
        const qsizetype before = Lines().size();
        if (s.event == "RAW LINE") {
            // RAW LINE steps use only `a`; `where` and `b` are ignored.
            hexchat.Raw(s.a);
        } else {
            hexchat.Print(s.event, s.where, s.a, s.b);
        }
        EXPECT_EQ(Lines().mid(before), s.expected) << s.event << " " << s.a << " " << s.b;
    }
}

// The program's text goes out as the user's own in the channel's tab; when HexChat is not in
// the channel, the program gets a status and the user a message.
TEST_F(HexchatPlugin, TheProgramsTextGoesOutInTheChannelsTab) {
    hexchat.prefs["channel"] = "#velmora";
    Load();
    EXPECT_EQ(link->Send(0, QString(), QStringLiteral("hi all")).status, linkproto::Status::Sent);
    // The leading space in " Dealer" is dropped, giving "MSG Dealer". "no body" is not among the
    // fake's users, so nothing is sent for it.
    EXPECT_EQ(link->Send(2, QStringLiteral(" Dealer"), QStringLiteral("I'm in")).status,
              linkproto::Status::Sent);
    EXPECT_EQ(link->Send(2, QStringLiteral("no body"), QStringLiteral("x")).status,
              linkproto::Status::NoSuchAvatar);
    EXPECT_EQ(hexchat.commands,
              (std::vector<std::string>{"#velmora: SAY hi all", "#velmora: MSG Dealer I'm in"}));
    EXPECT_EQ(hexchat.current, &hexchat.server);  // the user's tab is left as it was

    // With the channel tab unfindable, Send must fail as Offline, explain how to join, and print a
    // notice. It must fail the same way once the server is gone too. The command count stays at 2
    // throughout.
    hexchat.joined = false;
    const plugins::SendOutcome outcome = link->Send(0, QString(), QStringLiteral("hi"));
    EXPECT_EQ(outcome.status, linkproto::Status::Offline);
    EXPECT_EQ(
        outcome.detail,
        QStringLiteral("offline: the chat client is not in #velmora: join it with /join #velmora"));
    ASSERT_FALSE(hexchat.printed.empty());
    EXPECT_NE(hexchat.printed.back().find("HexChat is not in #velmora"), std::string::npos);
    hexchat.connected = false;
    EXPECT_EQ(link->Send(0, QString(), QStringLiteral("hi")).status, linkproto::Status::Offline);
    EXPECT_EQ(hexchat.commands.size(), 2u);
}

// A second HexChat (or any client) finds the link served: it says so and serves nothing.
TEST_F(HexchatPlugin, ASecondInstanceSaysTheLinkIsServed) {
    Load();
    ASSERT_TRUE(link->server().listening());
    FakeHexchat second;
    // Redirecting `fake` makes the second link's HexChat calls land in `second`. Both links use
    // the same socket path, so the second finds it served.
    fake = &second;
    plugins::HexchatLink another(&handle);
    another.Start();
    EXPECT_FALSE(another.server().listening());
    ASSERT_FALSE(second.printed.empty());
    EXPECT_NE(second.printed.back().find("another chat client is already serving the link"),
              std::string::npos)
        << second.printed.back();
    // `fake` is restored before `another` is destroyed at the end of scope and before TearDown
    // resets `link`, so both teardowns reach `hexchat`.
    fake = &hexchat;
}

// A program of the user's own connects to the link the plugin serves on HexChat's loop. The
// plugin bounds it as velmora-client does, with the same answers: at most 16 titles a program,
// of at most 256 characters each.
TEST_F(HexchatPlugin, ServesTheLinkWithTheClientsLimits) {
    hexchat.prefs["channel"] = "#velmora";
    Load();
    ASSERT_TRUE(link->server().listening());
    // The test acts as a user's program: a raw Unix socket connected to the plugin's link path.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto address = linkproto::LinkSocketAddress(link->server().path());
    ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
    // The answer to `title`'s Register, as "status explanation".
    auto registerTitle = [&](const QString& title) -> std::string {
        linkproto::LinkRequest request;
        request.op = linkproto::LinkOp::Register;
        request.title = title;
        const QByteArray frame = linkproto::EncodeLinkRequest(request);
        // MSG_NOSIGNAL makes a closed peer an error return instead of SIGPIPE.
        if (send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL) != frame.size()) {
            return "not sent";
        }
        QByteArray got;
        // Each round pumps the plugin until 5 ms pass idle, then reads without blocking. After 500
        // rounds with no full answer, it gives up.
        for (int round = 0; round < 500; ++round) {
            hexchat.Pump(5);
            char buffer[4096];
            const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            // A zero-byte read means the plugin closed the connection; a negative read means
            // nothing has arrived yet.
            if (n == 0) {
                return "closed";
            }
            if (n > 0) {
                got.append(buffer, n);
            }
            // An answer is a 4-byte big-endian length followed by that many bytes. For example, a
            // 20-byte body is complete once 24 bytes are in hand.
            if (got.size() >= 4 && got.size() >= 4 + qsizetype(linkproto::ReadBigEndian32(got))) {
                const auto head = linkproto::DecodeLinkAnswerHead(got.mid(4));
                return head ? std::to_string(head->status) + " " + head->explanation.toStdString()
                            : "malformed";
            }
        }
        return "no answer";
    };
    // 257 characters are refused and exactly 256 are accepted. The 256-character title is the
    // first of the 16 allowed, so Title 2..16 fill the rest.
    EXPECT_EQ(registerTitle(QString(257, u't')),
              "1 bad request: a title may have at most 256 characters");
    EXPECT_EQ(registerTitle(QString(256, u't')), "0 registered");
    for (int i = 2; i <= 16; ++i) {
        EXPECT_EQ(registerTitle(QStringLiteral("Title %1").arg(i)), "0 registered") << i;
    }
    EXPECT_EQ(registerTitle(QStringLiteral("Title 17")),
              "1 bad request: a program may register at most 16 titles");
    // Registering a title the program already has is accepted without using a slot, so the count
    // stays 16.
    EXPECT_EQ(registerTitle(QStringLiteral("Title 2")), "0 registered");  // one it has
    EXPECT_EQ(link->server().registeredTitles().size(), 16);
    // VELMORA with no argument prints the registered titles, in registration order.
    hexchat.Command("VELMORA");
    ASSERT_FALSE(hexchat.printed.empty());
    EXPECT_NE(hexchat.printed.back().find("programs: " + std::string(256, 't') + ", Title 2, "),
              std::string::npos)
        << hexchat.printed.back();
    // Closing the socket and pumping lets the plugin see the hangup and drop every title that
    // connection registered.
    close(fd);
    hexchat.Pump();
    EXPECT_TRUE(link->server().registeredTitles().isEmpty());
}

}  // namespace
