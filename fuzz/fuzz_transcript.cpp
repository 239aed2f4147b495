// The whole chat text as the program gets it: split into lines and cut at the last banner.
#include "player/chatlink/transcript.h"
#include "player/game/dealer_messages.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    static const QString marker = game::BuildDealerMarker();
    const QStringList lines = chatlink::SplitChatLines(text);
    const QStringList after = chatlink::LinesAfterLastBanner(text, marker);
    // The lines after the banner are the last lines of the whole split.
    if (after.size() > lines.size()) {
        __builtin_trap();
    }
    if (const auto banner = chatlink::FindLastBannerLine(text, marker)) {
        if (banner->begin > banner->end || banner->end > text.size() ||
            banner->nextLine > text.size()) {
            __builtin_trap();
        }
    }
    return 0;
}
