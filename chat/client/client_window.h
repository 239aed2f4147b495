// velmora-client's window: the transcript, who is present, and an input line.
#pragma once

#include "chat/client/chat_log.h"
#include "chat/client/client_core.h"
#include "chat/client/client_settings.h"
#include "chat/client/input_line.h"

#include <QCursor>
#include <QMainWindow>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class QAction;
class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QTextCharFormat;
class QUrl;

namespace client {

struct ViewSpan;
struct ViewText;

class ClientWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ClientWindow(ClientCore& core, QWidget* parent = nullptr);

    // A line about the link, shown in the status bar.
    void SetLinkText(const QString& text);

    // Opens in the right half of the screen, where the player program does not cover the
    // transcript: that program opens centred at its designed width, then narrows with its left
    // edge kept, so it lies left of the screen's centre. Call before the window is shown.
    void PlaceBesidePlayer();

    QPlainTextEdit* transcriptView() const { return view_; }
    // Whether the view keeps to its end as lines come.
    bool following() const { return follow_; }
    InputLine* input() const { return input_; }
    // The locale's topic above the view: elided to its width, whole in its tooltip, hidden
    // when there is none.
    QLabel* topicLabel() const { return topic_; }
    // Who is present; a double-click on a name, or "Send ESP" in its menu, starts an ESP to it
    // in the input line.
    QListView* members() const { return members_; }

    // Lines the view keeps; the transcript itself keeps everything.
    static constexpr int kViewLines = 5000;
    // New lines reach the view together, at most this often: a busy locale costs one update
    // of the view per batch, not one per line. A batch that took long to lay out makes the
    // next one wait longer (kViewBatchWait times as long, up to kViewBatchMaxMs), so the view
    // never takes more than about a tenth of the time, however fast the lines come; lines that
    // would scroll out of the view within one batch are never laid out.
    static constexpr int kViewBatchMs = 50;
    static constexpr int kViewBatchMaxMs = 1000;
    static constexpr int kViewBatchWait = 9;

    // Puts the lines waiting for the next batch into the view (and the log) now.
    void FlushLines();

    // Applies `settings` (time stamps, the log) and keeps what the user changes from the View menu
    // in the file at `settingsPath` (empty: not kept). Until then the view shows lines without
    // stamps and keeps no log.
    void UseSettings(const ClientSettings& settings, const QString& settingsPath = {});
    const ClientSettings& settings() const { return settings_; }
    // Where the log is kept (ChatLog::DefaultFolder() unless set); set before logging starts.
    void SetLogFolder(const QString& folder) { logFolder_ = folder; }
    // What opens a clicked link, an http or https URL (QDesktopServices::openUrl unless set).
    void SetLinkOpener(std::function<void(const QUrl&)> open) { openLink_ = std::move(open); }

signals:
    // A line meant for the user came while the window was not active, and it asked for
    // attention.
    void attentionAsked();

protected:
    // The view's links: the pointing hand over them, and a click opens them.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void on_Input_returnPressed();
    // Lines came into the transcript: into the log at once, and kept for the view's next batch.
    void AddLines(std::span<const linkproto::TranscriptLineUtf8> lines);
    void AddNotice(const QString& text);
    // Adds a block at the end; the view follows it if it was at the end, or always if asked.
    void Append(const QString& text, const QTextCharFormat& format, bool alwaysFollow);
    // The view's end, and following it from now on.
    void ScrollToEnd();
    // The user scrolled; the scroll bar's range changed as the view laid out its lines.
    void OnScrolled();
    void OnRangeChanged();
    // New lines came: the view goes to them if it follows, or says that they are below.
    void AfterNewText(bool alwaysFollow);
    void EspTo(const QString& name);
    void MemberMenu(const QPoint& at);
    void RefreshState();
    void ShowTopic();
    // The names Tab completes: those present but the user.
    QStringList OthersPresent() const;
    // The formatted lines at the end of the view, a line break before them unless it is empty.
    void InsertView(const ViewText& lines);
    QTextCharFormat SpanFormat(const ViewSpan& span) const;
    // The link under `pos` in the view (viewport coordinates), or nothing.
    QString LinkAt(const QPoint& pos) const;
    // The View menu's items.
    void OnShowTimestamps(bool on);
    void OnKeepLog(bool on);
    void KeepSetting(const char* key, bool value);
    void ApplyLog();
    // Writes out the log's batch, and tells of a new failure.
    void FlushLog();

    ClientCore& core_;
    QPlainTextEdit* view_;
    QListView* members_;
    InputLine* input_;
    QLabel* topic_;
    QLabel* state_;
    QLabel* link_;
    QPushButton* below_;  // "New lines below": shown while the user has scrolled up
    // The view stays at its end as lines come, unless the user scrolled away from it. Kept
    // apart from the scroll bar, whose range grows later as the view lays out wrapped lines.
    bool follow_ = true;
    // The transcript's lines not yet in the view that can still reach it (the last kViewLines),
    // each with the second it came in (since the epoch); their text is the transcript's own. A
    // ring: once full, a new line takes the place of the oldest, at pendingFirst_.
    struct Pending {
        linkproto::TranscriptLineUtf8 line;
        qint64 second;
    };
    std::vector<Pending> pending_;
    std::size_t pendingFirst_ = 0;
    const Pending& PendingAt(std::size_t i) const {
        return pending_[(pendingFirst_ + i) % pending_.size()];
    }
    qsizetype arrived_ = 0;  // lines since the last batch, those that scrolled out unseen too
    // Since the last batch, a line meant for the user scrolled out unseen while the window was
    // not active.
    bool unseenMention_ = false;
    QTimer batch_;
    int batchMs_ = kViewBatchMs;

    ClientSettings settings_{.showTimestamps = false, .keepLog = false};
    QString settingsPath_;
    bool settingsFailing_ = false;  // the last write of the settings failed, and was told
    QAction* showTimestamps_;
    QAction* keepLog_;
    QString logFolder_;
    std::unique_ptr<ChatLog> log_;  // while logging
    std::function<void(const QUrl&)> openLink_;
    QString pressedLink_;  // the link under the mouse when its button went down
    bool overLink_ = false;
    QCursor textCursor_;  // the view's own pointer, while a link's is shown
};

}  // namespace client
