// The dealer's messages as the game reads them from a transcript line. Input: the host's name,
// a NUL, then the line (UTF-8); without a NUL the host is "Dealer".
#include "player/game/dealer_messages.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype nul = bytes.indexOf('\0');
    const QString host = nul < 0 ? QStringLiteral("Dealer") : QString::fromUtf8(bytes.left(nul));
    const QString line = QString::fromUtf8(nul < 0 ? bytes : bytes.mid(nul + 1));
    static const QString marker = game::BuildDealerMarker();

    (void)game::Payload(line);
    (void)game::SameChatName(line, host);
    (void)game::FromDealer(line, host);
    if (game::IsBannerLine(line, marker)) {
        (void)game::BannerSpeaker(line, marker);
    }
    if (game::IsRosterLine(line, host)) {
        (void)game::RosterName(game::RosterEntry(line));
    }
    if (game::IsDealLine(line, host)) {
        (void)game::ReadCards(game::DealCardString(line), 5);
    }
    if (game::IsRedealLine(line, host)) {
        (void)game::ReadCards(game::RedealCardString(line), 5);
    }
    if (game::IsFinalHandsLine(line, host)) {
        (void)game::ReadCards(game::FinalHandsCardString(line), 30);
    }
    for (int field = -1; field <= 40; field += 7) {
        (void)game::CardField(line, field);
    }
    (void)game::MidText(line, qsizetype(size % 50) - 5, qsizetype(size % 7) - 2);
    return 0;
}
