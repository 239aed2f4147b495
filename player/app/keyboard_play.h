// Playing without the mouse: a key for every game button and discard box (the captions stay as
// they are), the Tab order in the order of play, the Keys window that lists the keys and holds
// the two play settings, and the settings file they are kept in.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;

namespace app {

// Settings of play, kept apart from the window's place: "rodir-edozaz-play.ini" beside it.
struct PlaySettings {
    bool turnAlert = true;     // mark the button whose dealer's message has come
    bool confirmFold = false;  // the F key asks before folding

    static QString DefaultPath();
    // Missing or unreadable values keep their defaults.
    static PlaySettings Read(const QString& path);
    // False when the file could not be written.
    bool Write(const QString& path) const;
};

// The keys, as the Keys window lists them: key and what it does.
struct KeyHelp {
    QString key;
    QString does;
};
const std::vector<KeyHelp>& PlayKeys();

class KeysWindow;

class KeyboardPlay : public QObject {
    Q_OBJECT
public:
    // `window` holds the game's buttons and boxes, found by their object names.
    KeyboardPlay(QWidget* window, PlaySettings& settings, QString settingsPath);
    ~KeyboardPlay() override;

    // Asks whether to fold; tests replace it. The default asks in a message box.
    void SetConfirm(std::function<bool(const QString& question)> confirm) {
        confirm_ = std::move(confirm);
    }

    void ShowKeysWindow();
    void CloseKeysWindow();
    QWidget* keysWindow() const;

    // The settings were changed in the Keys window.
    std::function<void()> onSettingsChanged;

private:
    // Presses the enabled, visible button or box of that object name, as a click would.
    void Press(const QString& name);
    // Presses the Fold button, asking first when the settings say so.
    void Fold(const QString& name);

    QWidget* window_;
    PlaySettings& settings_;
    QString settingsPath_;
    std::function<bool(const QString&)> confirm_;
    QPointer<KeysWindow> keys_;
};

}  // namespace app
