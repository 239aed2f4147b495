/*
 * Converts between Phase and its text through one shared table, so a PhaseName built either way
 * holds both.
 */
#include "player/game/game_state.h"

namespace game {

namespace {

struct NamedPhase {
    Phase phase;
    const char16_t* name;
};
constexpr NamedPhase kPhaseNames[] = {
    {Phase::Start, u"Start"},
    {Phase::Register, u"Register"},
    {Phase::Deal, u"Deal"},
    {Phase::GameOver, u"GameOver"},
};

}  // namespace

PhaseName::PhaseName(Phase phase) : phase_(phase) {
    for (const NamedPhase& p : kPhaseNames) {
        if (p.phase == phase) {
            name_ = QString::fromUtf16(p.name);
        }
    }
}

// Unmatched text stays Phase::Other, kept as given; matching is exact and case-sensitive.
PhaseName::PhaseName(const QString& name) : phase_(Phase::Other), name_(name) {
    for (const NamedPhase& p : kPhaseNames) {
        if (name == QStringView(p.name)) {
            phase_ = p.phase;
        }
    }
}

}  // namespace game
