// The parts a window test builds the game window from: a fresh recording card library, scripted
// chat link and card surface, which the test keeps to drive and read, and the window's parts over
// them (messages go nowhere; a test that reads them sets its own showMessage).
#pragma once

#include "player/app/layout.h"
#include "player/app/main_window.h"
#include "recording_card_library.h"
#include "scripted_chat_link.h"

#include <memory>

namespace testing_support {

inline app::RodirEdozaz::Parts FreshWindowParts(std::unique_ptr<RecordingCardLibrary>& cards,
                                                std::unique_ptr<ScriptedChatLink>& link,
                                                std::unique_ptr<table::CardSurface>& surface) {
    cards = std::make_unique<RecordingCardLibrary>();
    link = std::make_unique<ScriptedChatLink>();
    surface = std::make_unique<table::CardSurface>(QSize(489, 480), app::kLightYellow);
    app::RodirEdozaz::Parts parts;
    parts.cards = cards.get();
    parts.surface = surface.get();
    parts.link = link.get();
    parts.showMessage = [](const QString&) {};
    return parts;
}

}  // namespace testing_support
