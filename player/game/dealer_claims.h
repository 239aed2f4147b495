// Who says the dealer's banner. Anyone in the chat can say it; once the dealer's name is known,
// only that name's banners open a game, and at Register, when more than one avatar said it, the
// program picks the dealer it has reason to trust and names the others.
#pragma once

#include "player/chatlink/transcript_follower.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace game {

// Visits the banner lines of `transcript` from the last one backwards, each with its index among
// all lines and its speaker (BannerSpeaker), until `visit` returns false. The lines are found on
// the text's bytes, so the cost follows the text after the last line visited.
void BannersBackwards(const chatlink::TranscriptFollower& transcript, const QString& marker,
                      const std::function<bool(qsizetype line, const QString& speaker)>& visit);

// The index of the last banner line said by `host` (SameChatName); -1 when it said none.
qsizetype LastBannerOf(const chatlink::TranscriptFollower& transcript, const QString& marker,
                       QStringView host);

struct DealerChoice {
    QString dealer;  // as the chosen avatar spelled it in its banner; empty when no banner
    // Every avatar that said the banner since the known dealer's last banner (since the first
    // banner when the known dealer said none), earliest first; empty when only one did.
    QStringList claimants;
};

// The dealer Register names. `known` is the dealer's name as the program knows it (what the
// dealer box holds, else the dealer of the user's last finished game), `typed` whether the user
// typed it into the box, `lastGameDealer` the dealer of the user's last finished game. With one
// avatar saying the banner, that avatar; with several, the typed name if it is among them, else
// the last game's dealer if it is, else the known dealer if it is, else the last banner's
// speaker.
DealerChoice ChooseDealer(const chatlink::TranscriptFollower& transcript, const QString& marker,
                          QStringView known, bool typed, QStringView lastGameDealer);

}  // namespace game
