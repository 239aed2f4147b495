#include "player/app/main_window.h"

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
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QThread>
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

// Eats the clicks and key presses that queued up while the window was busy.
class InputSwallower : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
                return true;
            default:
                return false;
        }
    }
};

// Runs work once the events already waiting, the repaints of a click among them, are done.
class LaterRunner : public QObject {
public:
    using QObject::QObject;

    void Post(std::function<void()> work) {
        QCoreApplication::postEvent(this, new Work(std::move(work)), Qt::LowEventPriority);
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() != kWorkEvent) {
            return QObject::event(e);
        }
        static_cast<Work*>(e)->work();
        return true;
    }

private:
    static inline const QEvent::Type kWorkEvent = QEvent::Type(QEvent::registerEventType());
    struct Work : QEvent {
        explicit Work(std::function<void()> w) : QEvent(kWorkEvent), work(std::move(w)) {}
        std::function<void()> work;
    };
};

}  // namespace

void PauseRepainting(std::chrono::milliseconds howLong) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < howLong.count()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
        QThread::msleep(5);
    }
}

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
        if (!inHandler_) {
            ShowPendingMessages();
        }
    };
    hooks.pause = parts_.pause;
    // The window watches how the client answers, to show the link's state and to know a click
    // whose read of the chat failed.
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

    if (parts_.surface) {
        parts_.surface->SetChangedHandler([this](const QRect& r) {
            // Inside a click the picture must reach the screen at once (the shuffle shows each
            // face for a hundredth of a second); otherwise the next paint shows it.
            if (inHandler_) {
                repaint(r);
            } else {
                update(r);
            }
        });
    }
    BuildControls();
    aids_ = std::make_unique<TableAids>(this, *game_);
    reader_ = new TableReader(this, *game_, aids_->watch());
    playSettings_ = PlaySettings::Read(PlaySettings::DefaultPath());
    // The alert reads through the game's own follower: between clicks, never during one.
    alert_ = new TurnAlert(this, *game_,
                           std::make_unique<chatlink::FollowerWatch>(
                               game_->transcript(), [this] { return game_->FollowChat(); }),
                           [this] { return inHandler_ || game_->ShuffleRunning(); });
    alert_->SetEnabled(playSettings_.turnAlert);
    alert_->onLinesRead = [this] { TakeBackRefusedDiscard(); };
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
    auto button = [this](QPushButton*& b, const char* name, const QString& caption, int left,
                         int top, int width, int height, bool enabled) {
        b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(TwRect(left, top, width, height));
        b->setFont(SansFont(8.25, false));
        b->setEnabled(enabled);
        b->setAutoDefault(false);
    };
    button(NewGame, "NewGame", QStringLiteral("Register"), 60, 5670, 1050, 315, true);
    button(GetPlayers, "GetPlayers", QStringLiteral("Get Players"), 1200, 5670, 1050, 315, false);
    button(GetCards, "GetCards", QStringLiteral("Get Cards"), 2400, 5670, 1050, 315, false);
    button(Help, "Help", QStringLiteral("Help"), 60, 6000, 1050, 315, true);
    button(SortHands, "SortHands", QStringLiteral("Sort Hand"), 1200, 6000, 1050, 315, false);
    button(GetNewCards, "GetNewCards", QStringLiteral("New Cards"), 2400, 6000, 1050, 315, false);
    button(Fold, "Fold", QStringLiteral("Fold"), 1200, 6330, 1050, 315, false);
    button(FinalCards, "FinalCards", QStringLiteral("Show All"), 2400, 6330, 1050, 315, true);
    button(DiscardCards, "DiscardCards", QStringLiteral("Discard"), 1320, 4830, 2115, 315, false);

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
        connect(box, &QCheckBox::clicked, this, [this, i] { DiscardThisCard_clicked(i); });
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

    connect(NewGame, &QPushButton::clicked, this, &RodirEdozaz::on_NewGame_clicked);
    connect(GetPlayers, &QPushButton::clicked, this, &RodirEdozaz::on_GetPlayers_clicked);
    connect(GetCards, &QPushButton::clicked, this, &RodirEdozaz::on_GetCards_clicked);
    connect(GetNewCards, &QPushButton::clicked, this, &RodirEdozaz::on_GetNewCards_clicked);
    connect(DiscardCards, &QPushButton::clicked, this, &RodirEdozaz::on_DiscardCards_clicked);
    connect(SortHands, &QPushButton::clicked, this, &RodirEdozaz::on_SortHands_clicked);
    connect(Fold, &QPushButton::clicked, this, &RodirEdozaz::on_Fold_clicked);
    connect(FinalCards, &QPushButton::clicked, this, &RodirEdozaz::on_FinalCards_clicked);
    connect(Help, &QPushButton::clicked, this, &RodirEdozaz::on_Help_clicked);
    connect(StayOnTop, &QCheckBox::clicked, this, &RodirEdozaz::on_StayOnTop_clicked);
    connect(HostName, &QLineEdit::textEdited, this, &RodirEdozaz::on_HostName_textEdited);
}

QString RodirEdozaz::SettingsPath() const {
    return game_->state.IniFolder + QLatin1String(settings::kSettingsFileName);
}

void RodirEdozaz::StartUp() {
    game::SharedState& state = game_->state;
    state.IniFolder = settings::WithTrailingSeparator(settings::WindowsDirectory());
    game_->StartUp();

    const settings::SettingsRead read = settings::ReadSettingsFile(SettingsPath());
    std::optional<QPoint> stored;
    if (read.position) {
        // The stored Top and Left are the outer corner's, frame included.
        stored = QPoint(qRound(read.position->left / 15.0), qRound(read.position->top / 15.0));
    }
    state.ReservedSetting1 = read.reserved1;
    state.ReservedSetting2 = read.reserved2;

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

void RodirEdozaz::AfterMove(void (game::Game::*handler)()) {
    if (handler) {
        aids_->AfterHandler(handler);
        alert_->AfterHandler(handler);
    } else {
        aids_->AfterMark();
    }
    reader_->Refresh();
}

void RodirEdozaz::TakeBackRefusedDiscard() {
    if (inHandler_ || !game_->TakeBackRefusedDiscard()) {
        return;
    }
    ShowControls();
    AfterMove(nullptr);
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

void RodirEdozaz::on_StayOnTop_clicked() {
    ApplyStayOnTop(StayOnTop->isChecked());
}

void RodirEdozaz::on_Help_clicked() {
    help_.ShowHelp();
}

void RodirEdozaz::on_HostName_textEdited(const QString& text) {
    game_->controls.HostName = text;
}

void RodirEdozaz::RunHandler(void (game::Game::*handler)()) {
    if (inHandler_) {
        return;
    }
    inHandler_ = true;
    const game::Controls controlsBefore = game_->controls;
    const game::SharedState stateBefore = game_->state;
    const quint64 readsBefore = watched_->reads();
    (game_.get()->*handler)();
    inHandler_ = false;
    const bool reads =
        handler == &game::Game::GetPlayers_Click || handler == &game::Game::GetCards_Click ||
        handler == &game::Game::GetNewCards_Click || handler == &game::Game::FinalCards_Click;
    bool undone = true;
    if (reads && watched_->reads() > readsBefore && !watched_->lastReadOk()) {
        // What the click found in the chat is not the chat: the table stays as it was.
        game_->controls = controlsBefore;
        game_->state = stateBefore;
        RepaintTable();
        pendingMessages_ << QStringLiteral(
                                "The chat could not be read (%1). The table is as it was: "
                                "click again once the chat client answers.")
                                .arg(watched_->ReadFailure());
    } else if (game_->TakeMoveUndone()) {
        RepaintTable();
        pendingMessages_ << QStringLiteral(
            "The table is as it was: make the move again once the chat client answers.");
    } else {
        undone = false;
    }
    ShowControls();
    // A move that was not made is no click for the aids and the turn alert.
    AfterMove(undone ? nullptr : handler);
    ShowPendingMessages();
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

void RodirEdozaz::on_NewGame_clicked() {
    RunHandler(&game::Game::NewGame_Click);
    // The shuffle keeps the window busy; clicks made meanwhile are not acted on.
    SwallowQueuedInput();
}
void RodirEdozaz::on_GetPlayers_clicked() {
    RunHandler(&game::Game::GetPlayers_Click);
}
void RodirEdozaz::on_GetCards_clicked() {
    RunHandler(&game::Game::GetCards_Click);
}
void RodirEdozaz::on_GetNewCards_clicked() {
    RunHandler(&game::Game::GetNewCards_Click);
}
void RodirEdozaz::on_DiscardCards_clicked() {
    RunHandler(&game::Game::DiscardCards_Click);
}
void RodirEdozaz::on_SortHands_clicked() {
    RunHandler(&game::Game::SortHands_Click);
}
void RodirEdozaz::on_Fold_clicked() {
    RunHandler(&game::Game::Fold_Click);
}
void RodirEdozaz::on_FinalCards_clicked() {
    RunHandler(&game::Game::FinalCards_Click);
}

void RodirEdozaz::DiscardThisCard_clicked(int index) {
    if (inHandler_) {
        return;
    }
    inHandler_ = true;
    game_->SetDiscardBox(index, DiscardThisCard[static_cast<size_t>(index)]->isChecked());
    inHandler_ = false;
    ShowControls();
    AfterMove(nullptr);
    ShowPendingMessages();
}

void RodirEdozaz::SwallowQueuedInput() {
    InputSwallower swallower;
    QCoreApplication::instance()->installEventFilter(&swallower);
    QCoreApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(&swallower);
}

void RodirEdozaz::ShowControls() {
    const game::Controls& c = game_->controls;
    // A control that is disabled or hidden while it has the focus would hand it to the next in
    // the Tab order, which may be the dealer's name box, where the next letter key would be
    // typed. The table takes it instead: the keys keep working, and nothing is typed.
    const std::pair<QWidget*, bool> staying[] = {
        {NewGame, c.NewGame.enabled},
        {GetPlayers, c.GetPlayers.enabled},
        {GetCards, c.GetCards.enabled},
        {Help, c.Help.enabled},
        {SortHands, c.SortHands.enabled},
        {GetNewCards, c.GetNewCards.enabled},
        {Fold, c.Fold.enabled},
        {FinalCards, c.FinalCards.enabled},
        {DiscardCards, c.DiscardCards.enabled},
        {DiscardThisCard[0], c.DiscardThisCard[0].visible},
        {DiscardThisCard[1], c.DiscardThisCard[1].visible},
        {DiscardThisCard[2], c.DiscardThisCard[2].visible},
        {DiscardThisCard[3], c.DiscardThisCard[3].visible},
        {DiscardThisCard[4], c.DiscardThisCard[4].visible},
    };
    for (const auto& [control, stays] : staying) {
        if (!stays && control->hasFocus()) {
            QWidget* table = findChild<QWidget*>(QStringLiteral("CardTable"));
            (table ? table : static_cast<QWidget*>(this))->setFocus(Qt::OtherFocusReason);
        }
    }
    NewGame->setEnabled(c.NewGame.enabled);
    GetPlayers->setEnabled(c.GetPlayers.enabled);
    GetCards->setEnabled(c.GetCards.enabled);
    Help->setEnabled(c.Help.enabled);
    SortHands->setEnabled(c.SortHands.enabled);
    GetNewCards->setEnabled(c.GetNewCards.enabled);
    Fold->setEnabled(c.Fold.enabled);
    FinalCards->setEnabled(c.FinalCards.enabled);
    DiscardCards->setEnabled(c.DiscardCards.enabled);
    if (HostName->text() != c.HostName) {
        HostName->setText(c.HostName);
    }
    for (int i = 0; i < game::kHandSize; ++i) {
        QCheckBox* box = DiscardThisCard[static_cast<size_t>(i)];
        const game::CheckBox& state = c.DiscardThisCard[static_cast<size_t>(i)];
        box->setChecked(state.checked);
        box->setVisible(state.visible);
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
    const game::SharedState& state = game_->state;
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
