#include "player/app/main_window.h"

#include "player/app/event_pacing.h"
#include "player/app/layout.h"
#include "player/app/startup.h"
#include "player/app/table_aids.h"
#include "player/app/table_reader.h"
#include "player/app/turn_alert.h"
#include "player/game/dealer_messages.h"
#include "player/settings/settings_file.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QWindow>

#include <cmath>
#include <optional>
#include <utility>

namespace app {

namespace {

// The window as designed: its client area before start-up gives it the working size.
constexpr int kDesignedWidth = 7335;
constexpr int kDesignedHeight = 6705;
// The working size, border and caption included.
constexpr int kWorkingOuterWidth = 3560;
constexpr int kWorkingOuterHeight = 7000;

}  // namespace

void HiddenTextBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
}

RodirEdozaz::RodirEdozaz(Parts parts)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      parts_(std::move(parts)) {
    setObjectName(QStringLiteral("RodirEdozaz"));
    setWindowTitle(kMainCaption);
    setWindowIcon(ApplicationIcon());
    setFont(SansFont(8.25, true));
    SetColours(this, kLightYellow);
    setFixedSize(Tw(kDesignedWidth), Tw(kDesignedHeight));
    help_.SetOwner(this);

    chatlink::LinkSession::Hooks hooks;
    hooks.onAllText = [this](const QString& text) { game_->OnAllText(text); };
    hooks.reportSendFailure = [this](const QString& why) {
        const QString message = QStringLiteral("Your move did not reach the dealer: %1.").arg(why);
        // One box per click, however many of its sends failed for the same reason.
        if (!pendingMessages_.contains(message)) {
            pendingMessages_ << message;
        }
        if (!game_ || !game_->Busy()) {
            ShowPendingMessages();
        }
    };
    hooks.pause = parts_.pause;
    // The window watches how the client answers, to show the link's state and to say why a
    // click's read of the chat failed.
    watched_ = std::make_unique<WatchedLink>(*parts_.link);
    session_ = std::make_unique<chatlink::LinkSession>(*watched_, kApplicationTitle, hooks);
    game::Game::Environment environment = parts_.environment;
    if (!environment.later) {
        // The spool file is written after the click has been drawn. The runner is the window's
        // child, so work still waiting when the window goes is dropped: the game does it as
        // it goes.
        auto* runner = new LaterRunner(this);
        environment.later = [runner](std::function<void()> work) { runner->Post(std::move(work)); };
    }
    game_ = std::make_unique<game::Game>(*parts_.cards, *session_, environment);
    // The window shows the game's state before the aids, the turn alert and the table's words
    // hear of a change: they listen after it, and read the controls as the window shows them.
    connect(game_.get(), &game::Game::played, this,
            [this](game::Move, game::Game::Outcome outcome) { ShowMove(outcome); });
    connect(game_.get(), &game::Game::changed, this, &RodirEdozaz::ShowControls);

    if (parts_.surface) {
        parts_.surface->SetChangedHandler([this](const QRect& r) {
            // Inside a click the picture must reach the screen at once (the shuffle shows each
            // face for a hundredth of a second); otherwise the next paint shows it.
            if (game_->Busy()) {
                repaint(r);
            } else {
                update(r);
            }
        });
    }
    BuildControls();
    // The listeners hear of a move in the order they are made: the aids follow it first, the
    // turn alert then takes its mark off, and the table's words are read last.
    aids_ = std::make_unique<TableAids>(this, *game_);
    playSettings_ = PlaySettings::Read(PlaySettings::DefaultPath());
    // The alert reads through the game's own follower: between clicks, never during one.
    alert_ = new TurnAlert(this, *game_,
                           std::make_unique<chatlink::FollowerWatch>(
                               game_->transcript(), [this] { return game_->FollowChat(); }),
                           [this] { return game_->Busy(); });
    alert_->SetEnabled(playSettings_.turnAlert);
    // A discard the dealer refused is put back once its answer has been read between clicks.
    alert_->onLinesRead = [this] { game_->TakeBackRefusedDiscard(); };
    reader_ = new TableReader(this, *game_, aids_->watch());
    mark_ = new LinkMark(this, *watched_);
    if (!parts_.linkSocket.isEmpty()) {
        socketWatch_ = new LinkSocketWatch(parts_.linkSocket, *watched_, *alert_, this);
    }
    watched_->onChanged = [this] {
        mark_->Refresh();
        const WatchedLink::State s = watched_->state();
        alert_->SetLinkDown(s == WatchedLink::State::Down || s == WatchedLink::State::Offline);
    };
    keyboard_ = new KeyboardPlay(this, playSettings_, PlaySettings::DefaultPath());
    keyboard_->onSettingsChanged = [this] { alert_->SetEnabled(playSettings_.turnAlert); };
    winId();
    windowHandle()->installEventFilter(this);
}

RodirEdozaz::~RodirEdozaz() {
    if (parts_.surface) {
        parts_.surface->SetChangedHandler({});
    }
}

void RodirEdozaz::BuildControls() {
    auto button = [this](const char* name, const char* caption, QRect place) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(place);
        b->setFont(SansFont(8.25, false));
        b->setAutoDefault(false);
        return b;
    };
    for (const game::GameButton& g : game::GameButtons()) {
        const game::GameButton::Place& p = g.place;
        QPushButton* b = button(g.name, g.caption, TwRect(p.left, p.top, p.width, p.height));
        b->setEnabled(game_->controls().Enabled(g.move));
        connect(b, &QPushButton::clicked, this, [this, move = g.move] { Press(move); });
        buttons_[game::MoveIndex(g.move)] = b;
    }
    Help = button("Help", "Help", TwRect(60, 6000, 1050, 315));
    connect(Help, &QPushButton::clicked, this, [this] { help_.ShowHelp(); });

    StayOnTop = new QCheckBox(this);
    StayOnTop->setObjectName(QStringLiteral("StayOnTop"));
    StayOnTop->setGeometry(TwRect(60, 6360, 195, 255));
    StayOnTop->setChecked(true);
    SetColours(StayOnTop, kLightYellow);
    // The box has no caption of its own: the label beside it names it to assistive technology.
    StayOnTop->setAccessibleName(QStringLiteral("Stay on Top"));

    Label2 = new QLabel(QStringLiteral("Stay on Top"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(TwRect(300, 6420, 1455, 255));
    Label2->setFont(SerifFont(8.25, false));
    Label2->lower();  // a label lies beneath the buttons it overlaps
    Label2->setBuddy(StayOnTop);

    Label1 = new QLabel(QStringLiteral("Name of Poker Dealer"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(TwRect(60, 5160, 3375, 195));
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    SetColours(Label1, kLightYellow);

    HostName = new QLineEdit(this);
    HostName->setObjectName(QStringLiteral("HostName"));
    HostName->setGeometry(TwRect(45, 5355, 3405, 285));
    HostName->setFont(SansFont(8.25, false));
    SetColours(HostName, QColor());
    {
        QPalette pal = HostName->palette();
        pal.setColor(QPalette::Base, Qt::white);
        HostName->setPalette(pal);
    }

    for (int i = 0; i < game::kHandSize; ++i) {
        auto* box = new QCheckBox(this);
        box->setObjectName(QStringLiteral("DiscardThisCard_%1").arg(i));
        box->setAccessibleName(QStringLiteral("Discard card %1").arg(i + 1));
        box->setGeometry(TwRect(60 + 240 * i, 4845, 255, 255));
        SetColours(box, kLightYellow);
        box->hide();
        connect(box, &QCheckBox::clicked, this, [this, i] { Mark(i); });
        DiscardThisCard[static_cast<size_t>(i)] = box;
    }
    for (int i = 0; i < game::kTableRows; ++i) {
        auto* label = new QLabel(QStringLiteral("None"), this);
        label->setObjectName(QStringLiteral("PlayerNam_%1").arg(i));
        label->setGeometry(TwRect(2100, 15 + 675 * i, 1380, 660));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        SetColours(label, kMaroon, kYellow);
        label->hide();
        PlayerNam[static_cast<size_t>(i)] = label;
    }
    AllPlayers = new QLabel(this);
    AllPlayers->setObjectName(QStringLiteral("AllPlayers"));
    AllPlayers->setGeometry(TwRect(2100, 0, 1380, 195));
    AllPlayers->setWordWrap(true);
    AllPlayers->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    AllPlayers->setFont(SansFont(8.25, false));
    SetColours(AllPlayers, Qt::black, kYellow);
    AllPlayers->hide();

    NumPlayers = new QLabel(this);
    NumPlayers->setObjectName(QStringLiteral("NumPlayers"));
    NumPlayers->setGeometry(TwRect(2580, 4260, 555, 375));
    NumPlayers->setFont(SansFont(8.25, false));
    NumPlayers->hide();

    ChatList = new HiddenListBox(this);
    ChatList->setObjectName(QStringLiteral("ChatList"));
    ChatList->setGeometry(TwRect(2580, 4320, 525, 225));
    ChatList->setFont(SerifFont(8.25, false));
    ChatList->hide();

    List2 = new HiddenListBox(this);
    List2->setObjectName(QStringLiteral("List2"));
    List2->setGeometry(TwRect(2580, 4320, 525, 225));
    List2->setFont(SansFont(8.25, false));
    List2->hide();

    // Visible, but beyond the right edge once the window has its working size.
    WorldText = new HiddenTextBox(this);
    WorldText->setObjectName(QStringLiteral("WorldText"));
    WorldText->setGeometry(TwRect(4920, 660, 2175, 4095));
    WorldText->text = QStringLiteral("Text1");

    connect(StayOnTop, &QCheckBox::clicked, this, [this](bool on) { ApplyStayOnTop(on); });
    connect(HostName, &QLineEdit::textEdited, game_.get(), &game::Game::TypeDealerName);
}

QString RodirEdozaz::SettingsPath() const {
    return game_->state().IniFolder + QLatin1String(settings::kSettingsFileName);
}

void RodirEdozaz::StartUp() {
    const QString folder = settings::WithTrailingSeparator(settings::WindowsDirectory());
    const settings::SettingsRead read =
        settings::ReadSettingsFile(folder + QLatin1String(settings::kSettingsFileName));
    game_->KeepSettings(folder, read.reserved1, read.reserved2);
    game_->StartUp();

    std::optional<QPoint> stored;
    if (read.position) {
        // The stored Top and Left are the outer corner's, frame included.
        stored = QPoint(qRound(read.position->left / 15.0), qRound(read.position->top / 15.0));
    }

    // Centred while the window has its designed size, unless the settings hold a place; then
    // the working size. Both sizes are outer sizes, so the frame is taken off the client area.
    PlaceByFrame(this, [this, stored](const QMargins& frame) {
        const QSize designed = QSize(Tw(kDesignedWidth), Tw(kDesignedHeight)).grownBy(frame);
        const QPoint corner = stored ? *stored : CentredCorner(ScreenArea(this), designed);
        const QSize client = QSize(Tw(kWorkingOuterWidth), Tw(kWorkingOuterHeight)).shrunkBy(frame);
        setFixedSize(client);
        PlaceClient(this, corner, frame, client);
    });
    ApplyStayOnTop(true);
    ShowControls();
    alert_->Start(parts_.watchEvery);
}

void RodirEdozaz::RepaintTable() {
    if (!parts_.surface) {
        return;
    }
    parts_.surface->Clear();
    game_->Paint();
    update();
}

void RodirEdozaz::paintEvent(QPaintEvent* event) {
    if (!parts_.surface) {
        return;
    }
    QPainter p(this);
    p.setClipRegion(event->region());
    p.drawImage(QPoint(0, 0), parts_.surface->image());
    if (firstPaint_) {
        std::exchange(firstPaint_, {})();
    }
}

bool RodirEdozaz::eventFilter(QObject* watched, QEvent* event) {
    // The window system shows the window again: after being hidden, minimised or covered.
    // Platforms tell it as an expose, or as a paint of the whole native window.
    if (watched == windowHandle()) {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Expose && windowHandle()->isExposed()) || type == QEvent::Paint ||
            type == QEvent::Show) {
            RepaintTable();
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool RodirEdozaz::stayOnTop() const {
    const Qt::WindowFlags flags = windowHandle() ? windowHandle()->flags() : windowFlags();
    return flags.testFlag(Qt::WindowStaysOnTopHint);
}

void RodirEdozaz::ApplyStayOnTop(bool onTop) {
    // Changed on the native window in place: the window neither moves, nor is resized, nor
    // activated. (Changing the widget's flags would hide and show it again.)
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    overrideWindowFlags(flags);
    if (windowHandle()) {
        windowHandle()->setFlags(flags);
    }
}

void RodirEdozaz::Press(game::Move move) {
    if (game_->Play(move) != game::Game::Outcome::Ignored) {
        ShowPendingMessages();
    }
    if (move == game::Move::Register) {
        // The shuffle keeps the window busy; clicks made meanwhile are not acted on.
        SwallowQueuedInput();
    }
}

void RodirEdozaz::ShowMove(game::Game::Outcome outcome) {
    using Outcome = game::Game::Outcome;
    if (outcome == Outcome::ChatUnread) {
        RepaintTable();
        pendingMessages_ << QStringLiteral(
                                "The chat could not be read (%1). The table is as it was: "
                                "click again once the chat client answers.")
                                .arg(watched_->ReadFailure());
    } else if (outcome == Outcome::NotSent) {
        RepaintTable();
        pendingMessages_ << QStringLiteral(
            "The table is as it was: make the move again once the chat client answers.");
    }
    ShowControls();
}

void RodirEdozaz::ShowPendingMessages() {
    const QStringList messages = std::exchange(pendingMessages_, {});
    if (messages.isEmpty()) {
        return;
    }
    const QString text = messages.join(QLatin1Char('\n'));
    if (parts_.showMessage) {
        parts_.showMessage(text);
    } else {
        ShowMessageBox(text, this);
    }
}

void RodirEdozaz::Mark(int index) {
    if (game_->Busy()) {
        return;
    }
    game_->SetDiscardBox(index, DiscardThisCard[static_cast<size_t>(index)]->isChecked());
    ShowPendingMessages();
}

void RodirEdozaz::ShowControls() {
    const game::Controls& c = game_->controls();
    // A control that is disabled or hidden while it has the focus would hand it to the next in
    // the Tab order, which may be the dealer's name box, where the next letter key would be
    // typed. The table takes it instead: the keys keep working, and nothing is typed.
    const auto leaving = [this](QWidget* control, bool stays) {
        if (!stays && control->hasFocus()) {
            QWidget* table = findChild<QWidget*>(QStringLiteral("CardTable"));
            (table ? table : static_cast<QWidget*>(this))->setFocus(Qt::OtherFocusReason);
        }
    };
    for (const game::GameButton& g : game::GameButtons()) {
        QPushButton* b = buttons_[game::MoveIndex(g.move)];
        leaving(b, c.Enabled(g.move));
        b->setEnabled(c.Enabled(g.move));
    }
    for (int i = 0; i < game::kHandSize; ++i) {
        QCheckBox* box = DiscardThisCard[static_cast<size_t>(i)];
        const game::CheckBox& state = c.DiscardThisCard[static_cast<size_t>(i)];
        leaving(box, state.visible);
        box->setChecked(state.checked);
        box->setVisible(state.visible);
    }
    if (HostName->text() != c.HostName) {
        HostName->setText(c.HostName);
    }
    for (int i = 0; i < game::kTableRows; ++i) {
        QLabel* label = PlayerNam[static_cast<size_t>(i)];
        const QString& caption = c.PlayerNam[static_cast<size_t>(i)].caption;
        label->setText(caption);
        label->setVisible(c.PlayerNam[static_cast<size_t>(i)].visible);
        // A label without a player ("None", or nothing) is an empty seat to a screen reader.
        const bool empty = caption.trimmed().isEmpty() || caption == QLatin1String("None");
        label->setAccessibleName(empty ? QStringLiteral("empty seat") : QString());
    }
    // The roster label's lines are separated by a lone CR; it grows downward to fit them.
    QString roster = c.AllPlayers.caption;
    roster.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    AllPlayers->setText(roster);
    AllPlayers->setFixedHeight(qMax(Tw(195), AllPlayers->heightForWidth(AllPlayers->width())));
    AllPlayers->setVisible(c.AllPlayers.visible);
    NumPlayers->setText(c.NumPlayers.caption());
    ChatList->entries = c.ChatList;
    List2->entries = c.List2;
    WorldText->text = c.WorldText;
    if (alert_) {
        alert_->ButtonsChanged();
    }
}

void RodirEdozaz::closeEvent(QCloseEvent* event) {
    ShutDown();
    event->accept();
}

void RodirEdozaz::ShutDown() {
    if (shutDown_) {
        return;
    }
    shutDown_ = true;
    const QPoint where = pos();
    hide();
    alert_->Stop();
    help_.CloseHelp();
    aids_->CloseWindows();
    keyboard_->CloseKeysWindow();
    const game::SharedState& state = game_->state();
    if (!settings::WriteSettingsFile(SettingsPath(), where.y() * 15, where.x() * 15,
                                     state.ReservedSetting1, state.ReservedSetting2)) {
        qWarning("Rodir Edozaz: the window's place could not be saved in %s",
                 qPrintable(SettingsPath()));
    }
    session_->Stop();
    help_.CloseAbout();
    QCoreApplication::quit();
}

}  // namespace app
