/*
 * Builds the help and About windows from fixed layouts of word-wrapped labels and buttons.
 * Positions and sizes are in the units Tw and TwRect take. HelpWindows creates each window on
 * demand through BuildHelp or BuildAbout and tracks it with a guarded pointer. Each window deletes
 * itself on close, and that pointer then reads null, so the next Show call builds a fresh window.
 * The buttons and keys in each window call back into the HelpWindows that built it. For that
 * reason the HelpWindows destructor deletes any window still open.
 */
#include "player/app/help_windows.h"

#include "player/app/layout.h"

#include <QLabel>
#include <QPushButton>
#include <QShortcut>

#include <functional>
#include <initializer_list>

namespace app {

namespace {

// Every text block gets the same treatment: word wrap, top-left alignment and a fixed geometry.
// Callers that want centring change the alignment afterwards.
QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(geometry);
    return label;
}

void CentreLabel(QLabel* label) {
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

// Closes `w` on these keys, wherever its focus is.
void CloseOnKeys(QWidget* w, std::initializer_list<Qt::Key> keys, std::function<void()> close) {
    // Each key gets its own shortcut parented to w. Under Qt's default window context it fires
    // while any widget of w has the focus.
    for (const Qt::Key key : keys) {
        auto* shortcut = new QShortcut(QKeySequence(key), w);
        QObject::connect(shortcut, &QShortcut::activated, w, close);
    }
}

QWidget* BuildHelp(HelpWindows* owner, QWidget* parent) {
    // Without WindowCloseButtonHint the title bar has no close button, so only OK and the keys set
    // at the end close this window.
    auto* w = new QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    w->setObjectName(QStringLiteral("HelpMe"));
    // On close Qt deletes the widget, which clears the QPointer that HelpWindows holds.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle(QStringLiteral("Rodir Edozaz Help"));
    w->setWindowIcon(ApplicationIcon());
    w->setFont(SansFont(8.25, true));
    // The window's size is fixed because every label below is placed at an absolute position
    // inside it.
    w->setFixedSize(Tw(8220), Tw(5400));
    UseWindowColours(w);

    // The title spans the full width and is centred. The rules below are indented by 60 in the
    // same units.
    QLabel* title = AddLabel(w, "Label1", QStringLiteral("Welcome to Tollivane Poker"),
                             TwRect(0, 0, 8235, 255));
    CentreLabel(title);
    title->setFont(SansFont(9.75, true));
    SetColours(title, QColor(255, 0, 0));

    AddLabel(
        w, "Label2",
        QStringLiteral("1. You may only play as an avatar. You cannot play as a ghost. A maximum "
                       "of six players is allowed and so if a locale is full of players (plus "
                       "the dealer) then you must wait until a player drops out or else find "
                       "another game."),
        TwRect(60, 240, 8100, 675));
    AddLabel(
        w, "Label3",
        QStringLiteral("2. Click the 'Register' button when requested by the dealer. The program "
                       "will try to ascertain the host name when you register. If it fails "
                       "then you should fill in the host name manually and reregister."),
        TwRect(60, 840, 8100, 615));
    AddLabel(
        w, "Label4",
        QStringLiteral("3. Click various buttons only when asked to do so by the dealer. "
                       "Clicking buttons at inappropriate times will have unpredictable results "
                       "and will spoil your enjoyment."),
        TwRect(60, 1440, 8100, 615));
    AddLabel(
        w, "Label5",
        QStringLiteral("4. You may click the 'Sort Hand' button after the first or second deal "
                       "to sort your cards in value order."),
        TwRect(60, 1860, 8100, 435));
    AddLabel(
        w, "Label6",
        QStringLiteral("5. You may fold at any point in the game by clicking the 'Fold' button. "
                       "Once you fold you are excluded from the remainder of the hand, but can "
                       "see the final hands."),
        TwRect(60, 2280, 8100, 615));
    QLabel* rule6 =
        AddLabel(w, "Label7",
                 QStringLiteral(
                     "6. Be sure you know how many discards are permitted. Different dealers have "
                     "different rules. Do not discard any more cards than are permitted or you "
                     "may be excluded from the game. If in doubt, ask the dealer. In any six "
                     "player game a maximum of three discards is allowed."),
                 TwRect(60, 2700, 8100, 675));
    SetColours(rule6, QColor(), QColor(0, 0, 0));
    AddLabel(
        w, "Label12",
        QStringLiteral("7. If you are present at a game as an observer, you may view the final "
                       "hands by clicking \"Show All\" when the dealer announces the final "
                       "show. You will see the remaining players' hands but will not see their "
                       "names. The hands of players who have folded or are not present (e.g. "
                       "player 6 in a five player game) will be shown as card backs."),
        TwRect(60, 3300, 8100, 795));
    QLabel* reminder =
        AddLabel(w, "Label8",
                 QStringLiteral(
                     "Remember: Hosting is a difficult job that requires a lot of concentration so "
                     "be considerate to the dealer. Avoid trivial ESPs to the dealer and ask other "
                     "players for any help you might need."),
                 TwRect(0, 4140, 8235, 1215));
    CentreLabel(reminder);
    SetColours(reminder, QColor(128, 255, 255));

    // The two credit boxes sit on the same row as the About and OK buttons at top 4620, left to
    // right across the window.
    QLabel* program =
        AddLabel(w, "Label10", QStringLiteral("Rodir Edozaz Ver 3.5\nfive-card draw for Velmora"),
                 TwRect(60, 4620, 3255, 615));
    QLabel* cards = AddLabel(w, "Label9", QStringLiteral("Card faces: the classic\nKDE SVG deck"),
                             TwRect(3360, 4620, 2415, 615));
    // After this loop both credits end up centred both ways inside a box frame.
    for (QLabel* credit : {program, cards}) {
        CentreLabel(credit);
        credit->setAlignment(Qt::AlignCenter);
        credit->setFrameShape(QFrame::Box);
    }
    SetColours(program, QColor(255, 255, 128));
    SetColours(cards, QColor(128, 255, 128));

    auto* about = new QPushButton(QStringLiteral("About"), w);
    about->setObjectName(QStringLiteral("AboutPoker"));
    about->setFont(SansFont(9.75, true));
    about->setGeometry(TwRect(5820, 4620, 1575, 615));
    // The lambdas capture owner by pointer, so the HelpWindows object must outlive this window.
    // Its destructor makes sure of that.
    QObject::connect(about, &QPushButton::clicked, w, [owner] { owner->ShowAbout(); });

    auto* ok = new QPushButton(QStringLiteral("OK"), w);
    ok->setObjectName(QStringLiteral("EndHelp"));
    ok->setFont(SansFont(9.75, true));
    ok->setGeometry(TwRect(7500, 4620, 645, 615));
    QObject::connect(ok, &QPushButton::clicked, w, [owner] { owner->CloseHelp(); });
    // Return and Enter are bound as well as Escape, so pressing Enter anywhere in the window acts
    // like OK.
    CloseOnKeys(w, {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter},
                [owner] { owner->CloseHelp(); });
    return w;
}

QWidget* BuildAbout(HelpWindows* owner, QWidget* parent) {
    // Unlike the help window, this one includes WindowCloseButtonHint, so its title bar can close
    // it too.
    auto* w = new QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                      Qt::WindowCloseButtonHint);
    w->setObjectName(QStringLiteral("About"));
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle(QStringLiteral("About Tollivane Poker"));
    w->setWindowIcon(ApplicationIcon());
    w->setFont(SansFont(8.25, true));
    w->setFixedSize(Tw(6060), Tw(4920));
    UseWindowColours(w);

    struct Line {
        const char* name;
        const char* text;
        int left, top, width, height;
    };
    // The labels are built in the order of this table. Their object names are kept as listed, even
    // where they are not in number order.
    static const Line lines[] = {
        {"Label1", "Version History.", 0, 0, 6000, 255},
        {"Label2", "Version 1.0: The original 5 player game.", 0, 240, 6000, 255},
        {"Label3",
         "Version 1.1: Sixth player added with the advent of turfs in Velmora which allowed for "
         "the "
         "possiblility of more than six avatars in a locale.",
         30, 450, 6000, 795},
        {"Label4",
         "Version 1.11: Assured that control is returned to Velmora after events such as Sort, "
         "Discard etc. Also allowed players who folded before second deal to view the final hands.",
         30, 1050, 6000, 915},
        {"Label5",
         "Version 1.12: Corrected an error that caused the program to crash if the host listed "
         "players a second time in a different order. Also ensure that players who left the game "
         "are not listed when final hands are shown in games with a fewer number of players. Set "
         "'Stay on Top' as the default condition.",
         60, 1650, 6000, 1035},
        {"Label7", "Version 1.13: Permitted non players to view final hands.", 60, 2640, 6000, 255},
        {"Label8",
         "Version 1.2: Significant change to the display cards routine so that display is properly "
         "resfreshed after window has been covered.",
         60, 2880, 5955, 495},
        {"Label9",
         "Version 1.21: Ensured return to \"Speak\" status after registration and removed "
         "redundant code.",
         60, 3330, 5835, 390},  // 15 twips taller: two lines need 25.3 pixels; it meets Label10
        {"Label10", "Version 1.22: Minor update to correct UID", 60, 3720, 4335, 255},
        {"Label11", "Version 2.0 for use in Velmora 2", 60, 3960, 5955, 255},
        {"Label6", "Version 3.0 (32 bit) for use with VMlink.DLL", 60, 4200, 5955, 255},
        {"Label12", "Version 3.1 minor revision", 60, 4440, 5955, 255},
        {"Label13", "Version 3.2 minor revision", 60, 4680, 5955, 255},
    };
    // Each row becomes one label at its stored position. The text is read as UTF-8.
    for (const Line& l : lines) {
        AddLabel(w, l.name, QString::fromUtf8(l.text), TwRect(l.left, l.top, l.width, l.height));
    }
    auto* ok = new QPushButton(QStringLiteral("OK"), w);
    ok->setObjectName(QStringLiteral("Command1"));
    // OK sits at the bottom right, beside the last few history lines, which are narrower to leave
    // room for it.
    ok->setGeometry(TwRect(5460, 4260, 555, 615));
    QObject::connect(ok, &QPushButton::clicked, w, [owner] { owner->CloseAbout(); });
    CloseOnKeys(w, {Qt::Key_Escape}, [owner] { owner->CloseAbout(); });
    return w;
}

}  // namespace

// Deleting through data() is a no-op for a window already closed. An open window is destroyed here
// so that its callbacks never reach a deleted HelpWindows.
HelpWindows::~HelpWindows() {
    delete help_.data();
    delete about_.data();
}

void HelpWindows::ShowHelp() {
    // A null pointer means the window was never built or was deleted on its last close. Only then
    // is it built again and centred.
    if (!help_) {
        help_ = BuildHelp(this, owner_);
        CentreOnScreen(help_);
    }
    help_->show();
}

void HelpWindows::CloseHelp() {
    if (help_) {
        // Because of WA_DeleteOnClose, help_ reads null afterwards.
        help_->close();  // deletes it
    }
}

void HelpWindows::ShowAbout() {
    // The help window is closed first, so only one of the two windows shows at a time when reached
    // through the About button.
    CloseHelp();
    if (!about_) {
        about_ = BuildAbout(this, owner_);
        CentreOnScreen(about_);
    }
    about_->show();
}

void HelpWindows::CloseAbout() {
    if (about_) {
        // Like the help window, the About window deletes itself on close, and about_ then reads
        // null.
        about_->close();
    }
}

}  // namespace app
