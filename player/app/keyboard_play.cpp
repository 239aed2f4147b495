/*
 * Adds keyboard play to the game window and keeps two play settings in an INI file. PlaySettings
 * reads the settings with defaults for missing keys and writes them by replacing the file.
 * PlayKeys is the table of keys and what they do. KeyboardPlay binds shortcuts that click the
 * window's named buttons, sets the tab order and tooltips, and opens KeysWindow. KeysWindow shows
 * the key table and writes checkbox changes straight into the shared PlaySettings. Each change
 * then goes through a callback that saves the file and tells onSettingsChanged.
 */
#include "player/app/keyboard_play.h"

#include "common/userfiles/user_files.h"
#include "player/app/layout.h"
#include "player/game/game_buttons.h"
#include "player/settings/settings_file.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace app {

namespace {

const QString kTurnAlertKey = QStringLiteral("Play/TurnAlert");
const QString kConfirmFoldKey = QStringLiteral("Play/ConfirmFold");

// The five discard boxes are found by name. Index 0 gives "DiscardThisCard_0" for the first card.
QString BoxName(int index) {
    return QStringLiteral("DiscardThisCard_%1").arg(index);
}

}  // namespace

QString PlaySettings::DefaultPath() {
    return settings::WithTrailingSeparator(settings::WindowsDirectory()) +
           QStringLiteral("rodir-edozaz-play.ini");
}

// Each value falls back to the current default when its key is absent, so a missing or empty file
// yields a default PlaySettings.
PlaySettings PlaySettings::Read(const QString& path) {
    PlaySettings s;
    QSettings file(path, QSettings::IniFormat);
    s.turnAlert = file.value(kTurnAlertKey, s.turnAlert).toBool();
    s.confirmFold = file.value(kConfirmFoldKey, s.confirmFold).toBool();
    return s;
}

bool PlaySettings::Write(const QString& path) const {
    // Replaced whole, so that a failed write (a full disk) leaves the old settings as they were.
    return userfiles::WriteUserFile(
        path, userfiles::IniText({{kTurnAlertKey, turnAlert}, {kConfirmFoldKey, confirmFold}}));
}

const std::vector<KeyHelp>& PlayKeys() {
    // The table is built once, on first use, and shared by every caller.
    static const std::vector<KeyHelp> keys = [] {
        // The game buttons in the order of play, the discard marks where they are made.
        std::vector<KeyHelp> k;
        for (const game::GameButton& b : game::GameButtons()) {
            // The "1 to 5" entry goes just before the Discard button's own entry, matching the tab
            // order set up in KeyboardPlay.
            if (b.move == game::Move::Discard) {
                k.push_back({QStringLiteral("1 to 5"),
                             QStringLiteral("Mark or unmark that card for the discard")});
            }
            k.push_back({QLatin1String(b.key), QLatin1String(b.caption)});
        }
        k.insert(
            k.end(),
            {
                {QStringLiteral("F1"), QStringLiteral("Help")},
                {QStringLiteral("Ctrl+K"), QStringLiteral("This window")},
                {QStringLiteral("Ctrl+T, Ctrl+H"), QStringLiteral("The Table and History windows")},
                {QStringLiteral("Tab, Shift+Tab"),
                 QStringLiteral("Move between the table and the controls, in the order of play")},
                {QStringLiteral("Space"),
                 QStringLiteral("Press the button or box that has the focus")},
            });
        return k;
    }();
    return keys;
}

class KeysWindow : public QWidget {
public:
    // settings is held by reference inside the toggle lambdas, so the PlaySettings must outlive
    // this window.
    KeysWindow(PlaySettings& settings, std::function<void()> changed, QWidget* owner)
        : QWidget(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
        setObjectName(QStringLiteral("KeysWindow"));
        setWindowTitle(QStringLiteral("Rodir Edozaz Keys"));
        setWindowIcon(ApplicationIcon());
        setAttribute(Qt::WA_DeleteOnClose);
        setFont(SansFont(9, false));
        auto* layout = new QVBoxLayout(this);
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(14);
        int row = 0;
        for (const KeyHelp& k : PlayKeys()) {
            auto* key = new QLabel(k.key);
            key->setFont(SansFont(9, true));
            grid->addWidget(key, row, 0, Qt::AlignLeft | Qt::AlignTop);
            grid->addWidget(new QLabel(k.does), row, 1, Qt::AlignLeft | Qt::AlignTop);
            ++row;
        }
        layout->addLayout(grid);
        auto* note = new QLabel(QStringLiteral(
            "The letters work wherever the focus is, except in the dealer's name box."));
        note->setWordWrap(true);
        layout->addWidget(note);

        alert = new QCheckBox(
            QStringLiteral("Mark the button to press when the dealer's message has come"));
        alert->setObjectName(QStringLiteral("TurnAlertSetting"));
        alert->setChecked(settings.turnAlert);
        confirm = new QCheckBox(QStringLiteral("Ask before the F key folds"));
        confirm->setObjectName(QStringLiteral("ConfirmFoldSetting"));
        confirm->setChecked(settings.confirmFold);
        layout->addWidget(alert);
        layout->addWidget(confirm);
        auto* close = new QPushButton(QStringLiteral("Close"));
        close->setObjectName(QStringLiteral("CloseKeys"));
        layout->addWidget(close, 0, Qt::AlignRight);
        connect(close, &QPushButton::clicked, this, &QWidget::close);
        auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        connect(esc, &QShortcut::activated, this, &QWidget::close);
        // Each toggle updates the shared settings first and then calls changed, which saves and
        // notifies. The saved file therefore always reflects the new value.
        connect(alert, &QCheckBox::toggled, this, [&settings, changed](bool on) {
            settings.turnAlert = on;
            changed();
        });
        connect(confirm, &QCheckBox::toggled, this, [&settings, changed](bool on) {
            settings.confirmFold = on;
            changed();
        });
    }

    QCheckBox* alert = nullptr;
    QCheckBox* confirm = nullptr;
};

KeyboardPlay::KeyboardPlay(QWidget* window, PlaySettings& settings, QString settingsPath)
    : QObject(window),
      window_(window),
      settings_(settings),
      settingsPath_(std::move(settingsPath)) {
    // Fold calls confirm_ to ask its question. Yes gives true; any other answer, or dismissing the
    // box, gives false.
    confirm_ = [this](const QString& question) {
        return QMessageBox::question(window_, kApplicationTitle, question) == QMessageBox::Yes;
    };
    auto shortcut = [this](const QKeySequence& keys, std::function<void()> act) {
        auto* s = new QShortcut(keys, window_);
        // WindowShortcut makes the keys fire while any widget in the game window has the focus.
        // Auto-repeat is off, so holding a key presses only once.
        s->setContext(Qt::WindowShortcut);
        s->setAutoRepeat(false);
        connect(s, &QShortcut::activated, this, std::move(act));
    };
    for (const game::GameButton& b : game::GameButtons()) {
        const QString name = QLatin1String(b.name);
        if (b.move == game::Move::Fold) {
            shortcut(QKeySequence(QLatin1String(b.key)), [this, name] { Fold(name); });
        } else {
            shortcut(QKeySequence(QLatin1String(b.key)), [this, name] { Press(name); });
        }
    }
    shortcut(QKeySequence(Qt::Key_F1), [this] { Press(QStringLiteral("Help")); });
    // Key_1 + i covers the keys 1 to 5 for boxes 0 to 4. For example, pressing 3 clicks
    // "DiscardThisCard_2".
    for (int i = 0; i < 5; ++i) {
        shortcut(QKeySequence(Qt::Key_1 + i), [this, i] { Press(BoxName(i)); });
    }
    shortcut(QKeySequence(QStringLiteral("Ctrl+K")), [this] { ShowKeysWindow(); });

    // Tab follows the game: the table, the buttons in the order of play with the marks before
    // Discard, the dealer's name, Stay on Top, Help.
    QStringList order = {QStringLiteral("CardTable")};
    for (const game::GameButton& b : game::GameButtons()) {
        if (b.move == game::Move::Discard) {
            for (int i = 0; i < 5; ++i) {
                order << BoxName(i);
            }
        }
        order << QLatin1String(b.name);
    }
    order << QStringLiteral("HostName") << QStringLiteral("StayOnTop") << QStringLiteral("Help");
    // Widgets not found are skipped. The chain then links the last widget found to the next one,
    // so one missing widget does not break the order.
    QWidget* previous = nullptr;
    for (const QString& name : order) {
        QWidget* w = window_->findChild<QWidget*>(name);
        if (!w) {
            continue;
        }
        if (previous) {
            QWidget::setTabOrder(previous, w);
        }
        previous = w;
    }
    // The buttons tell their keys; their captions stay as they are.
    for (const game::GameButton& g : game::GameButtons()) {
        if (auto* b = window_->findChild<QAbstractButton*>(QLatin1String(g.name))) {
            // The caption is kept and the key is appended. A button whose text is X and whose key
            // is Y gets the tooltip "X (Y)".
            b->setToolTip(QStringLiteral("%1 (%2)").arg(b->text(), QLatin1String(g.key)));
        }
    }
    if (auto* help = window_->findChild<QAbstractButton*>(QStringLiteral("Help"))) {
        help->setToolTip(QStringLiteral("Help (F1); the keys: Ctrl+K"));
    }
}

KeyboardPlay::~KeyboardPlay() {
    CloseKeysWindow();
}

void KeyboardPlay::Press(const QString& name) {
    auto* b = window_->findChild<QAbstractButton*>(name);
    // A key aimed at a disabled or hidden button does nothing, just as a mouse could not click it.
    if (b && b->isEnabled() && b->isVisible()) {
        b->click();  // the same signal as a mouse click
    }
}

void KeyboardPlay::Fold(const QString& name) {
    auto* b = window_->findChild<QAbstractButton*>(name);
    if (!b || !b->isEnabled() || !b->isVisible()) {
        return;
    }
    if (settings_.confirmFold &&
        !confirm_(QStringLiteral("Fold this hand? You will see the final hands, but take no "
                                 "further part."))) {
        return;
    }
    // The question box runs its own event loop while it is open. The button can be disabled in
    // that time, so its state is checked again before the click.
    if (b->isEnabled()) {
        b->click();
    }
}

void KeyboardPlay::ShowKeysWindow() {
    if (!keys_) {
        keys_ = new KeysWindow(
            settings_,
            [this] {
                // A failed save only logs a warning. The in-memory settings keep the new value
                // either way.
                if (!settings_.Write(settingsPath_)) {
                    qWarning("Rodir Edozaz: the play settings could not be saved in %s",
                             qPrintable(settingsPath_));
                }
                if (onSettingsChanged) {
                    onSettingsChanged();
                }
            },
            window_);
        // The window is sized to its layout once and then fixed, so it cannot be resized.
        keys_->adjustSize();
        keys_->setFixedSize(keys_->size());
        // Beside the game window, which may stay on top and would cover it when centred.
        const QRect game = window_->frameGeometry();
        const QRect screen = ScreenArea(window_);
        // The window goes 8 pixels right of the game frame. If it would pass the screen's right
        // edge, it moves to the left side, but never beyond the screen's left edge. For example,
        // with the game frame from 100 to 700, a width of 300 and a screen edge at 1000: 708 + 300
        // overflows, and max(0, 100 - 8 - 300) gives 0.
        QPoint corner(game.right() + 8, game.top());
        if (corner.x() + keys_->width() > screen.right()) {
            corner.setX(std::max(screen.left(), game.left() - 8 - keys_->width()));
        }
        keys_->move(corner);
    }
    keys_->show();
    keys_->raise();
    keys_->activateWindow();
}

void KeyboardPlay::CloseKeysWindow() {
    // The window sets WA_DeleteOnClose, so closing it also deletes it.
    if (keys_) {
        keys_->close();
    }
}

QWidget* KeyboardPlay::keysWindow() const {
    return keys_;
}

}  // namespace app
