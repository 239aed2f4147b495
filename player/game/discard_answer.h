// The dealer's answer to a discard, and the limit its announcement gives. A dealer that cannot
// take a discard says why by ESP and asks for it again ("You may discard at most 3 cards in
// this game. Please send your discard again."); one that takes it sends the redeal.
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace game {

// A private message from the dealer (FromDealerEsp) that is no deal or redeal and asks for the
// discard again: it speaks of the discard and of sending it, in any letter case.
bool IsDiscardRefusal(QStringView line, QStringView host);
// The dealer's words in a refusal: the payload of its line.
QString RefusalReason(QStringView line);

// The most cards a text allows to discard: "at most 3 cards" gives 3. Nothing when it names
// no such limit.
std::optional<int> DiscardLimitIn(QStringView text);

}  // namespace game
