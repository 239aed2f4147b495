// The chat window's input line, with the keys IRC users expect of one:
// - Up and Down walk the lines sent, newest first; Down past the newest gives back what was
//   being typed. The lines are kept across runs in a small file (the newest kHistoryLines),
//   never one that would reveal a password (see IsSecret), and without control characters
//   (each becomes a blank). A file that cannot be written is told once (historyNotKept), and the
//   old file stays as it was.
// - A paste longer than the line takes (maxLength) is cut on a whole character: never between
//   the two halves of a character outside the Basic Multilingual Plane (an emoji, say).
// - Tab completes the name before the caret from those present: at the start of the line with
//   ", " after it, elsewhere with a blank; Tab again takes the next name that fits, in order;
//   Shift+Tab the one before. Without a match nothing happens, and the focus stays here.
// - Page Up and Page Down scroll the transcript by a page.
// - The caret blinks for kBlinkFor after the last key, click or focus, then stays lit, as the
//   desktop's own text fields do: an idle client does not wake to draw it.
#pragma once

#include <QLineEdit>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>

class QScrollBar;

namespace client {

class InputLine : public QLineEdit {
    Q_OBJECT
public:
    explicit InputLine(QWidget* parent = nullptr);
    ~InputLine() override;

    // Lines kept across runs; older ones are dropped.
    static constexpr int kHistoryLines = 300;
    // How long the caret blinks after the user's last touch.
    static constexpr std::chrono::seconds kBlinkFor{10};
    // $XDG_DATA_HOME/velmora/input-history (~/.local/share when XDG_DATA_HOME is not set).
    static QString DefaultHistoryFile();
    // Keeps the lines sent in `path` from now on, after taking in those it holds. An empty path
    // keeps them only while the program runs.
    void SetHistoryFile(const QString& path);
    // A line was sent: it becomes the newest to recall (unless it is the newest already, blank or
    // secret), and the walk starts again from what is typed next.
    void Remember(const QString& line);
    // The lines to recall, oldest first.
    const QStringList& history() const { return history_; }
    // Whether a line would give away a password or an account's secret: a message to a service
    // (NickServ, ChanServ, …), a command that identifies or logs in, or a raw PASS, OPER or
    // AUTHENTICATE.
    static bool IsSecret(const QString& line);
    // The line as it is kept: every control character (NUL, CR, LF, ESC, ...) a blank.
    static QString Kept(QString line);

    // Where Tab finds names: called at each completion, so it always gives those present now.
    void SetNames(std::function<QStringList()> names) { names_ = std::move(names); }
    // The scroll bar Page Up and Page Down move.
    void SetPageScroller(QScrollBar* bar) { pageBar_ = bar; }
    // Whether the caret blinks now; how long it does after a touch (kBlinkFor unless set).
    bool blinking() const { return blinking_; }
    void SetBlinkFor(std::chrono::milliseconds time) { blinkFor_ = time; }

signals:
    // The lines sent could not be kept in the history file (why in words). Said once, until a
    // later write works again.
    void historyNotKept(const QString& why);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Walk(int step);
    void Complete(bool backwards);
    void Save();
    // After an edit: a paste that the line's length cut inside a character loses that half.
    void KeepWholeCharacters();
    // The user touched the line: the caret blinks again, for a while.
    void Touched();
    void SetBlinking(bool on);

    QStringList history_;
    QString historyFile_;
    qsizetype walk_ = 0;        // the line shown from history_; history_.size() when none
    QString draft_;             // what was typed before the walk began
    bool saveFailing_ = false;  // the last write of the history file failed, and was told
    QTimer blinkTime_;
    std::chrono::milliseconds blinkFor_ = kBlinkFor;
    bool blinking_ = true;

    std::function<QStringList()> names_;
    QScrollBar* pageBar_ = nullptr;
    // The completion Tab cycles through: valid while the text and caret are as it left them.
    struct Cycle {
        QStringList matches;
        qsizetype index = 0;
        qsizetype start = 0;  // where the completed name begins
        QString text;         // the line after the last completion
        int caret = 0;
    };
    Cycle cycle_;
};

}  // namespace client
