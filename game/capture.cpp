// Reading the chat transcript, finding the dealer, and the shuffle shown at registration.
#include "chatlink/transcript.h"
#include "game/dealer_messages.h"
#include "game/game.h"
#include "table/shuffle.h"

#include <random>
#include <span>

namespace game {

const QString& Game::FetchChatText() {
    link_.GetAllText();  // WorldText holds the whole chat text when this returns
    spoolError_.clear();
    if (!spoolPath_.isEmpty()) {
        // A spool that cannot be written (read-only folder, full disk) does not stop the click:
        // the lines come from the text in memory.
        chatlink::WriteSpoolFile(spoolPath_, controls.WorldText, &spoolError_);
    }
    return controls.WorldText;
}

void Game::ReadChatLines() {
    controls.ChatList = chatlink::SplitChatLines(FetchChatText());
}

void Game::ReadDealerLines() {
    // Only what follows the last banner is split; the lines before it would be dropped anyway.
    const QString& text = FetchChatText();
    controls.ChatList.clear();
    controls.ChatList = chatlink::LinesAfterLastBanner(text, state.DealerMarker);
}

void Game::FindDealer() {
    ReadChatLines();
    const QStringList& lines = controls.ChatList;
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (IsBannerLine(lines[i], state.DealerMarker)) {
            controls.HostName = BannerSpeaker(lines[i], state.DealerMarker);
            return;
        }
    }
    // No banner: HostName keeps what the user typed or an earlier search found.
}

const QString* Game::FirstLine(bool (*accept)(QStringView line, QStringView host)) const {
    for (const QString& line : controls.ChatList) {
        if (accept(line, controls.HostName)) {
            return &line;
        }
    }
    return nullptr;
}

void Game::ShuffleAnimation() {
    shuffling_ = true;
    std::mt19937_64 generator(env_.seed());
    const table::UniformSource uniform = [&generator] { return UniformFraction(generator); };
    const int design = table::BackDesignFrom(uniform());
    const std::span<std::int16_t, kDeckSize> deck(state.TableCards.data() + 1, kDeckSize);
    table::RejectionShuffle(deck, uniform);
    table::FlashDeck(cards_, deck, design, {env_.monotonicSeconds, env_.sleepSeconds});
    shuffling_ = false;
}

}  // namespace game
