// The game window under a real window manager. The test starts its own X server (Xvfb, on a
// display it picks itself) and openbox, runs the program there, moves its window the way the
// window manager moves it for the user, closes it with the close box and starts it again: the
// window must come back where it was left, with the outer size of 3560 x 7000 twips.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMargins>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

// Rectangles in failure messages: corner and size.
void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;
// 15 twips make a pixel: the outer size 3560 x 7000 twips and the designed client area of
// 7335 x 6705 twips, to the nearest pixel.
const QSize kOuterSize(237, 467);
const QSize kDesignedClient(489, 447);
const QString kCaption = QStringLiteral("Rodir Edozaz Ver 3.5");

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// A process that is ended (and waited for) when the test leaves it.
struct Child {
    QProcess process;
    ~Child() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(3000)) {
                process.kill();
                process.waitForFinished(3000);
            }
        }
    }
};

// An X connection with the few requests the test needs, in the window manager's terms.
class X {
public:
    explicit X(const QByteArray& display) : c_(xcb_connect(display.constData(), nullptr)) {}
    ~X() { xcb_disconnect(c_); }
    X(const X&) = delete;
    X& operator=(const X&) = delete;

    bool ok() const { return xcb_connection_has_error(c_) == 0; }

    xcb_window_t Root() const { return xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }

    xcb_atom_t Atom(const char* name) {
        Reply<xcb_intern_atom_reply_t> r(
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, strlen(name), name), nullptr),
            &std::free);
        return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    // A property's value as bytes.
    QByteArray Property(xcb_window_t w, const char* name, xcb_atom_t type) {
        Reply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, Atom(name), type, 0, 4096),
                                   nullptr),
            &std::free);
        if (!r || r->type == XCB_ATOM_NONE) {
            return {};
        }
        return QByteArray(static_cast<const char*>(xcb_get_property_value(r.get())),
                          xcb_get_property_value_length(r.get()));
    }

    std::vector<std::uint32_t> Cardinals(xcb_window_t w, const char* name, xcb_atom_t type) {
        const QByteArray bytes = Property(w, name, type);
        std::vector<std::uint32_t> out(static_cast<size_t>(bytes.size()) / 4);
        memcpy(out.data(), bytes.constData(), out.size() * 4);
        return out;
    }

    bool WindowManagerRuns() {
        return !Cardinals(Root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).empty();
    }

    // The managed window with this title, if the window manager has taken it on.
    std::optional<xcb_window_t> Managed(const QString& title) {
        for (std::uint32_t w : Cardinals(Root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
            if (QString::fromUtf8(Property(w, "_NET_WM_NAME", Atom("UTF8_STRING"))) == title) {
                return w;
            }
        }
        return std::nullopt;
    }

    // The window's outer rectangle, frame included, once the window manager has framed it.
    std::optional<QRect> Outer(xcb_window_t w) {
        const std::vector<std::uint32_t> frame =
            Cardinals(w, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);  // left, right, top, bottom
        Reply<xcb_get_geometry_reply_t> g(
            xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr), &std::free);
        Reply<xcb_translate_coordinates_reply_t> at(
            xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, w, Root(), 0, 0),
                                            nullptr),
            &std::free);
        if (frame.size() != 4 || !g || !at) {
            return std::nullopt;
        }
        const int left = static_cast<int>(frame[0]), right = static_cast<int>(frame[1]);
        const int top = static_cast<int>(frame[2]), bottom = static_cast<int>(frame[3]);
        return QRect(at->dst_x - left, at->dst_y - top, g->width + left + right,
                     g->height + top + bottom);
    }

    QMargins Frame(xcb_window_t w) {
        const auto f = Cardinals(w, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
        return f.size() == 4 ? QMargins(static_cast<int>(f[0]), static_cast<int>(f[2]),
                                        static_cast<int>(f[1]), static_cast<int>(f[3]))
                             : QMargins();
    }

    // Asks the window manager to put the window's outer corner at `corner`, as when the user
    // drags it by its title bar.
    void MoveOuterCorner(xcb_window_t w, QPoint corner) {
        const std::uint32_t northWest = 1, xGiven = 1u << 8, yGiven = 1u << 9, byUser = 2u << 12;
        SendToRoot(w, "_NET_MOVERESIZE_WINDOW",
                   {northWest | xGiven | yGiven | byUser, static_cast<std::uint32_t>(corner.x()),
                    static_cast<std::uint32_t>(corner.y()), 0, 0});
    }

    // The managed windows from the bottom of the stack to its top.
    std::vector<std::uint32_t> Stacking() {
        return Cardinals(Root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
    }
    // Whether `upper` lies above `lower` in the window manager's stack.
    bool Above(xcb_window_t upper, xcb_window_t lower) {
        const std::vector<std::uint32_t> order = Stacking();
        const auto u = std::find(order.begin(), order.end(), upper);
        const auto l = std::find(order.begin(), order.end(), lower);
        return u != order.end() && l != order.end() && u > l;
    }
    // The window this one is a dialog of, if any.
    xcb_window_t TransientFor(xcb_window_t w) {
        const auto owner = Cardinals(w, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW);
        return owner.empty() ? 0 : owner.front();
    }
    bool StaysAbove(xcb_window_t w) {
        const xcb_atom_t above = Atom("_NET_WM_STATE_ABOVE");
        for (std::uint32_t a : Cardinals(w, "_NET_WM_STATE", XCB_ATOM_ATOM)) {
            if (a == above) {
                return true;
            }
        }
        return false;
    }

    // The close box.
    void Close(xcb_window_t w) {
        SendToRoot(w, "_NET_CLOSE_WINDOW", {XCB_CURRENT_TIME, 2, 0, 0, 0});
    }

private:
    void SendToRoot(xcb_window_t w, const char* type, std::array<std::uint32_t, 5> data) {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = w;
        e.type = Atom(type);
        for (size_t i = 0; i < data.size(); ++i) {
            e.data.data32[i] = data[i];
        }
        xcb_send_event(c_, 0, Root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&e));
        xcb_flush(c_);
    }

    xcb_connection_t* c_;
};

template <typename F>
bool WaitUntil(F done, int ms = 15000) {
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (done()) {
            return true;
        }
        QThread::msleep(20);
    }
    return done();
}

class WindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "openbox"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
                GTEST_SKIP() << tool
                             << " is not installed, so the window cannot be tried under a window "
                                "manager (bash scripts/install-deps.sh installs xvfb and openbox)";
            }
        }
        // Xvfb picks a free display and tells its number on the pipe.
        xvfb_.process.setProgram(QStringLiteral("Xvfb"));
        xvfb_.process.setArguments({"-displayfd", "1", "-screen", "0",
                                    QStringLiteral("%1x%2x24").arg(kScreenWidth).arg(kScreenHeight),
                                    "-nolisten", "tcp"});
        xvfb_.process.setStandardErrorFile(QProcess::nullDevice());
        xvfb_.process.start();
        ASSERT_TRUE(xvfb_.process.waitForStarted(5000)) << "Xvfb did not start";
        QByteArray number;
        ASSERT_TRUE(WaitUntil([&] {
            xvfb_.process.waitForReadyRead(50);
            number += xvfb_.process.readAllStandardOutput();
            return number.contains('\n');
        })) << "Xvfb told no display";
        display_ = ":" + number.trimmed();

        ASSERT_TRUE(config_.isValid() && runtime_.isValid() && wmHome_.isValid());
        QFile::setPermissions(runtime_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner);
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert("DISPLAY", QString::fromLatin1(display_));
        environment_.remove("WAYLAND_DISPLAY");
        environment_.remove("VELMORA_LINK_SOCKET");

        QProcessEnvironment wmEnvironment = environment_;
        wmEnvironment.insert("HOME", wmHome_.path());
        wmEnvironment.insert("XDG_CONFIG_HOME", wmHome_.path());
        openbox_.process.setProcessEnvironment(wmEnvironment);
        openbox_.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        openbox_.process.setStandardOutputFile(QProcess::nullDevice());
        openbox_.process.start(QStringLiteral("openbox"), {"--sm-disable"});
        ASSERT_TRUE(openbox_.process.waitForStarted(5000)) << "openbox did not start";

        x_ = std::make_unique<X>(display_);
        ASSERT_TRUE(x_->ok()) << "cannot reach the X server on " << display_.constData();
        ASSERT_TRUE(WaitUntil([&] { return x_->WindowManagerRuns(); })) << "openbox did not start";

        environment_.insert("XDG_CONFIG_HOME", config_.path());
        environment_.insert("XDG_RUNTIME_DIR", runtime_.path());
        environment_.insert("QT_QPA_PLATFORM", "xcb");
    }

    // Starts the program and waits until the window manager shows its window.
    xcb_window_t Start() {
        program_ = std::make_unique<Child>();
        program_->process.setProcessEnvironment(environment_);
        program_->process.setProcessChannelMode(QProcess::ForwardedChannels);
        program_->process.start(QStringLiteral(RODIR_EDOZAZ_BIN), {});
        EXPECT_TRUE(program_->process.waitForStarted(5000));
        std::optional<xcb_window_t> w;
        EXPECT_TRUE(WaitUntil([&] {
            w = x_->Managed(kCaption);
            return w && x_->Outer(*w);
        })) << "the window did not show";
        return w.value_or(0);
    }

    // Waits until the window's outer rectangle is `expected` and stays so; returns the last seen.
    QRect Settle(xcb_window_t w, const QRect& expected) {
        QRect seen;
        auto at = [&] {
            seen = x_->Outer(w).value_or(QRect());
            return seen == expected;
        };
        if (WaitUntil(at)) {
            QThread::msleep(300);  // the program might still move it: it must not
            at();
        }
        return seen;
    }

    // Keys and clicks as the user gives them, through xdotool (XTEST): false when it failed.
    bool Xdotool(const QStringList& arguments) {
        QProcess tool;
        tool.setProcessEnvironment(environment_);
        tool.start(QStringLiteral("xdotool"), arguments);
        return tool.waitForFinished(10000) && tool.exitCode() == 0;
    }

    void Close(xcb_window_t w) {
        x_->Close(w);
        ASSERT_TRUE(program_->process.waitForFinished(10000)) << "the program did not end";
        EXPECT_EQ(program_->process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program_->process.exitCode(), 0);
    }

    QStringList SettingsLines() const {
        QFile f(QDir(config_.path()).filePath(QStringLiteral("Raredadi.ini")));
        if (!f.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    }

    Child xvfb_;
    Child openbox_;
    QByteArray display_;
    QTemporaryDir config_;
    QTemporaryDir runtime_;
    QTemporaryDir wmHome_;
    QProcessEnvironment environment_;
    std::unique_ptr<X> x_;
    std::unique_ptr<Child> program_;
};

TEST_F(WindowManagerTest, WindowComesBackWhereItWasLeft) {
    // First start, no settings: centred as designed, frame included, then given its working
    // size with the corner kept.
    xcb_window_t w = Start();
    ASSERT_NE(w, 0u);
    const QMargins frame = x_->Frame(w);
    const QSize designed = kDesignedClient.grownBy(frame);
    const QPoint centred((kScreenWidth - designed.width()) / 2,
                         (kScreenHeight - designed.height()) / 2);
    EXPECT_EQ(Settle(w, QRect(centred, kOuterSize)), QRect(centred, kOuterSize));

    // Moved by the user, closed, started again: three times, once right at the top edge where a
    // window that climbs a little on every start would soon lose its title bar.
    for (const QPoint place : {QPoint(700, 0), QPoint(33, 301), QPoint(1001, 17)}) {
        SCOPED_TRACE(testing::Message() << "left at " << place.x() << "," << place.y());
        x_->MoveOuterCorner(w, place);
        ASSERT_EQ(Settle(w, QRect(place, kOuterSize)), QRect(place, kOuterSize))
            << "the window manager did not move the window";
        Close(w);
        const QStringList lines = SettingsLines();
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines[1].trimmed().toInt(), place.y() * 15) << "Top in twips";
        EXPECT_EQ(lines[2].trimmed().toInt(), place.x() * 15) << "Left in twips";

        w = Start();
        ASSERT_NE(w, 0u);
        EXPECT_EQ(Settle(w, QRect(place, kOuterSize)), QRect(place, kOuterSize));
    }
    Close(w);
}

// Every window of the program is the game window's dialog and stacks above it, with Stay on
// Top (the default) and without; Escape closes Help, Table, History and Keys, Return a message.
TEST_F(WindowManagerTest, OwnWindowsStackAboveTheGameWindow) {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        GTEST_SKIP() << "xdotool is not installed, so no key can be pressed as a user would";
    }
    const xcb_window_t game = Start();
    ASSERT_NE(game, 0u);
    ASSERT_TRUE(WaitUntil([&] { return x_->StaysAbove(game); }));
    struct Opened {
        const char* keys;
        const char* title;
        const char* closeKey;
    };
    const Opened windows[] = {
        {"F1", "Rodir Edozaz Help", "Escape"},
        {"ctrl+t", "Table - Rodir Edozaz", "Escape"},
        {"ctrl+h", "History - Rodir Edozaz", "Escape"},
        {"ctrl+k", "Rodir Edozaz Keys", "Escape"},
        {"F1", "Rodir Edozaz Help", "Return"},
        {"r", "Rodir Edozaz", "Return"},  // no chat client: Register's message
    };
    for (const bool onTop : {true, false}) {
        if (!onTop) {
            // The user unticks Stay on Top with the mouse.
            const QRect outer = x_->Outer(game).value_or(QRect());
            const QMargins frame = x_->Frame(game);
            const QPoint box =
                outer.topLeft() + QPoint(frame.left(), frame.top()) + QPoint(10, 432);
            ASSERT_TRUE(Xdotool({"mousemove", "--sync", QString::number(box.x()),
                                 QString::number(box.y()), "click", "1"}));
            ASSERT_TRUE(WaitUntil([&] { return !x_->StaysAbove(game); }))
                << "Stay on Top was not unticked";
        }
        for (const Opened& o : windows) {
            SCOPED_TRACE(testing::Message() << o.title << (onTop ? ", on top" : ", not on top"));
            ASSERT_TRUE(Xdotool({"windowactivate", "--sync", QString::number(game)}));
            ASSERT_TRUE(Xdotool({"key", QLatin1String(o.keys)}));
            std::optional<xcb_window_t> w;
            ASSERT_TRUE(WaitUntil([&] {
                w = x_->Managed(QLatin1String(o.title));
                return w && x_->Outer(*w);
            })) << "the window did not open";
            EXPECT_EQ(x_->TransientFor(*w), game) << "not the game window's dialog";
            EXPECT_TRUE(WaitUntil([&] { return x_->Above(*w, game); }, 3000))
                << "it lies under the game window";
            ASSERT_TRUE(Xdotool({"key", QLatin1String(o.closeKey)}));
            EXPECT_TRUE(WaitUntil([&] { return !x_->Managed(QLatin1String(o.title)); }))
                << o.closeKey << " did not close it";
        }
    }
    Close(game);
}

}  // namespace
