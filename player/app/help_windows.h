// The help window (rules of play) and the About window (version history). Both are modeless;
// each is built afresh and centred every time it opens, and destroyed when it closes. Escape
// closes either; Return closes the help window as its OK does.
#pragma once

#include <QPointer>
#include <QWidget>

namespace app {

class HelpWindows {
public:
    HelpWindows() = default;
    ~HelpWindows();
    HelpWindows(const HelpWindows&) = delete;
    HelpWindows& operator=(const HelpWindows&) = delete;

    // The game window: the help and About windows are its dialogs, so the window manager
    // keeps them above it.
    void SetOwner(QWidget* owner) { owner_ = owner; }

    // Opens the help window, or leaves an open one as it is.
    void ShowHelp();
    // Closes the help window if it is open.
    void CloseHelp();
    // The help window's About button: closes the help window, then opens the About window
    // (an open About window stays where it is).
    void ShowAbout();
    void CloseAbout();

    QWidget* help() const { return help_; }
    QWidget* about() const { return about_; }

private:
    QWidget* owner_ = nullptr;
    QPointer<QWidget> help_;
    QPointer<QWidget> about_;
};

}  // namespace app
