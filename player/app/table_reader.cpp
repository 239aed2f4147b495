/*
 * Turns the game's state into words for screen readers and keeps them current. DescribeTable picks
 * the words by phase: at game over the watch's showdown, if any; at the deal the user's hand with
 * its marks and hand name, plus the roster; at Register a waiting line plus the roster; otherwise
 * an empty table. TableReader re-reads on every played and changed signal. Only when the words
 * differ does it set its accessible description, post a DescriptionChanged event and emit
 * announced.
 */
#include "player/app/table_reader.h"

#include <QAccessible>
#include <QAccessibleEvent>
#include <QPainter>

namespace app {

namespace {

// A card value of 0 means an empty place and reads as "no card"; any other value goes to
// poker::CardName.
QString CardWords(int card) {
    return card == 0 ? QStringLiteral("no card") : poker::CardName(card);
}

QString Roster(const game::Game& game) {
    QStringList names;
    for (const QString& entry : game.controls().List2) {
        names << entry;
    }
    // An empty List2 gives an empty string, so callers add nothing rather than "Players: .".
    if (names.isEmpty()) {
        return {};
    }
    return QStringLiteral("Players: %1.").arg(names.join(QStringLiteral(", ")));
}

QString YourHand(const game::Game& game, const aids::TableWatch& watch) {
    const game::Controls& c = game.controls();
    QStringList cards;
    // Hand is read from index 1 to kHandSize while the checkboxes start at 0, hence p - 1.
    for (int p = 1; p <= game::kHandSize; ++p) {
        const game::CheckBox& box = c.DiscardThisCard[static_cast<size_t>(p - 1)];
        QString words = CardWords(game.state().Hand[static_cast<size_t>(p)]);
        // A checked box that is still visible is a card marked for discard; a checked, hidden box
        // is read as already discarded.
        if (box.checked) {
            words += box.visible ? QStringLiteral(", marked") : QStringLiteral(", discarded");
        }
        cards << words;
    }
    QString text = QStringLiteral("Your hand: %1.").arg(cards.join(QStringLiteral("; ")));
    // The hand's name is added only when the watch has a hand and its name is not empty.
    if (const auto hand = watch.Hand()) {
        const QString name = poker::HandName(poker::EvaluateHand(*hand));
        if (!name.isEmpty()) {
            text += QLatin1Char(' ') + name + QLatin1Char('.');
        }
    }
    return text;
}

QString Showdown(const aids::Showdown& s) {
    QStringList seats;
    for (const aids::SeatResult& r : s.seats) {
        QString who = r.mine ? r.name + QStringLiteral(" (you)") : r.name;
        // A seat valued kNoHand gets no cards and no "wins".
        if (r.value == poker::kNoHand) {
            seats << who + QStringLiteral(": no hand");
            continue;
        }
        QStringList cards;
        for (int card : r.cards) {
            cards << CardWords(card);
        }
        seats << QStringLiteral("%1: %2%3, %4")
                     .arg(who, poker::HandName(r.value),
                          r.winner ? QStringLiteral(", wins") : QString(),
                          cards.join(QStringLiteral(", ")));
    }
    return QStringLiteral("Final hands. %1.").arg(seats.join(QStringLiteral("; ")));
}

}  // namespace

QString DescribeTable(const game::Game& game, const aids::TableWatch& watch) {
    switch (game.state().GamePhase.phase()) {
        case game::Phase::GameOver:
            // Without a showdown from the watch, only this fixed line can be given.
            if (const auto& s = watch.showdown()) {
                return Showdown(*s);
            }
            return QStringLiteral("Final hands shown.");
        case game::Phase::Deal: {
            QString text = YourHand(game, watch);
            if (const QString roster = Roster(game); !roster.isEmpty()) {
                text += QLatin1Char(' ') + roster;
            }
            return text;
        }
        case game::Phase::Register: {
            QString text = QStringLiteral("Registered; waiting for the deal.");
            if (const QString roster = Roster(game); !roster.isEmpty()) {
                text += QLatin1Char(' ') + roster;
            }
            return text;
        }
        default:
            return QStringLiteral("The table is empty.");
    }
}

TableReader::TableReader(QWidget* window, const game::Game& game, const aids::TableWatch& watch)
    : QWidget(window), game_(game), watch_(watch) {
    setObjectName(QStringLiteral("CardTable"));
    setAccessibleName(QStringLiteral("Card table"));
    // The mouse passes through to the cards below, while Tab focus lets keyboard users reach the
    // description.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::TabFocus);
    // The cards' places: five columns of 75 × 102 cards, 16 pixels apart, six rows 44 apart.
    setGeometry(0, 0, 140, 323);
    Refresh();
    connect(&game, &game::Game::played, this, &TableReader::Refresh);
    connect(&game, &game::Game::changed, this, &TableReader::Refresh);
}

void TableReader::Refresh() {
    const QString text = DescribeTable(game_, watch_);
    // Unchanged words return early, so repeated signals never announce the same text twice.
    if (text == text_) {
        return;
    }
    text_ = text;
    setAccessibleDescription(text);
    QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
    emit announced(text);
}

}  // namespace app

namespace app {

void TableReader::paintEvent(QPaintEvent*) {
    // Nothing of its own: the table shows through. With the keyboard focus, a dashed frame.
    if (hasFocus()) {
        QPainter p(this);
        p.setPen(QPen(Qt::black, 1, Qt::DashLine));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

}  // namespace app
