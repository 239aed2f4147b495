/*
 * The client's main window: a read-only transcript view, a list of who is present, a topic line, a
 * status bar and the input line, all fed from ClientCore and its backend. AddLines logs each
 * arriving line at once but only queues the newest kViewLines in a ring. A single-shot timer then
 * runs FlushLines, which formats the queue, inserts it in one edit block, asks for attention on
 * mentions and retunes the timer from its own run time. Notices, setting changes and the user's
 * own input flush first, so the view keeps arrival order. follow_ decides between scrolling to the
 * end and showing the new-lines button, and a filter on the view's viewport opens clicked links.
 */
#include "chat/client/client_window.h"

#include "chat/client/member_model.h"
#include "chat/client/view_format.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace client {

namespace {

// A one-line label that shows as much of its text as fits, with "…" where it is cut.
class ElidedLabel : public QLabel {
public:
    // The whole text stays in full_ and the tooltip; only the shown text is cut.
    void SetFullText(const QString& text) {
        full_ = text;
        setToolTip(text);
        Elide();
    }

protected:
    // A new width needs a new cut, so the text is elided again after every resize.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        Elide();
    }

private:
    // contentsRect leaves out the margins; a text that fits is shown whole.
    void Elide() {
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, contentsRect().width()));
    }

    QString full_;
};

}  // namespace

// The child widgets are made without a parent and are reparented as the layouts, splitter and
// status bar take them. Links go through openLink_, which starts out handing the URL to the
// desktop.
ClientWindow::ClientWindow(ClientCore& core, QWidget* parent)
    : QMainWindow(parent),
      core_(core),
      view_(new QPlainTextEdit),
      members_(new QListView),
      input_(new InputLine),
      topic_(new ElidedLabel),
      state_(new QLabel),
      link_(new QLabel),
      below_(new QPushButton(QStringLiteral("New lines below \u2193"))),
      logFolder_(ChatLog::DefaultFolder()),
      openLink_([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
    view_->setObjectName(QStringLiteral("Transcript"));
    view_->setReadOnly(true);
    // The document drops its oldest blocks past kViewLines, the same limit that AddLines and
    // FlushLines use for the queue.
    view_->setMaximumBlockCount(kViewLines);
    view_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Without tracking, MouseMove would reach the filter only while a button is held, and the hand
    // cursor over links would not follow the pointer.
    view_->viewport()->setMouseTracking(true);
    // Mouse events go to the viewport, not the QPlainTextEdit itself, so the filter sits there.
    view_->viewport()->installEventFilter(this);
    members_->setObjectName(QStringLiteral("Present"));
    // The model is parented to the list view, so it goes with it.
    members_->setModel(new MemberModel(core_.backend(), members_));
    members_->setSelectionMode(QAbstractItemView::NoSelection);
    members_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row is one line of text: the view lays out thousands without measuring each.
    members_->setUniformItemSizes(true);
    members_->setTextElideMode(Qt::ElideRight);
    members_->setContextMenuPolicy(Qt::CustomContextMenu);
    // A double-click, or Return on the name the keys moved to, as the desktop activates items.
    connect(members_, &QListView::activated, this, [this](const QModelIndex& index) {
        EspTo(index.data(MemberModel::kNameRole).toString());
    });
    connect(members_, &QListView::customContextMenuRequested, this, &ClientWindow::MemberMenu);
    input_->setObjectName(QStringLiteral("Input"));
    input_->setPlaceholderText(
        QStringLiteral("Say something, or /esp Name text; /help lists the commands"));
    input_->SetPageScroller(view_->verticalScrollBar());
    // A callable, so the names are read each time the input line asks, not once here.
    input_->SetNames([this] { return OthersPresent(); });
    topic_->setObjectName(QStringLiteral("Topic"));
    topic_->setTextFormat(Qt::PlainText);
    // Its width follows the window's; a long topic never widens the window.
    topic_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Hidden until ShowTopic finds a topic that is not blank.
    topic_->hide();

    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(new QLabel(QStringLiteral("Present")));
    rightLayout->addWidget(members_);
    auto* split = new QSplitter;
    split->addWidget(view_);
    split->addWidget(right);
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(topic_);
    layout->addWidget(split, 1);
    below_->setObjectName(QStringLiteral("NewLinesBelow"));
    below_->setToolTip(QStringLiteral("Go to the newest lines and follow them again"));
    below_->hide();
    layout->addWidget(below_, 0, Qt::AlignRight);
    layout->addWidget(input_);
    setCentralWidget(central);
    QMenu* viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    showTimestamps_ = viewMenu->addAction(QStringLiteral("Show timestamps"));
    showTimestamps_->setObjectName(QStringLiteral("ShowTimestamps"));
    showTimestamps_->setCheckable(true);
    showTimestamps_->setToolTip(QStringLiteral("The time before each new line"));
    keepLog_ = viewMenu->addAction(QStringLiteral("Keep a log"));
    keepLog_->setObjectName(QStringLiteral("KeepLog"));
    keepLog_->setCheckable(true);
    connect(showTimestamps_, &QAction::toggled, this, &ClientWindow::OnShowTimestamps);
    connect(keepLog_, &QAction::toggled, this, &ClientWindow::OnKeepLog);
    statusBar()->addWidget(state_, 1);
    statusBar()->addPermanentWidget(link_);
    resize(640, 420);

    QScrollBar* bar = view_->verticalScrollBar();
    // Only the user's own scrolling (wheel, keys, the bar) is an action: the view's own
    // moves, as it lays out lines or drops old ones, are not.
    connect(bar, &QScrollBar::actionTriggered, this, &ClientWindow::OnScrolled);
    connect(bar, &QScrollBar::rangeChanged, this, &ClientWindow::OnRangeChanged);
    connect(below_, &QPushButton::clicked, this, &ClientWindow::ScrollToEnd);
    // Single-shot: AddLines starts it only when idle, so a burst of lines shares one flush.
    batch_.setSingleShot(true);
    connect(&batch_, &QTimer::timeout, this, &ClientWindow::FlushLines);
    connect(input_, &QLineEdit::returnPressed, this, &ClientWindow::on_Input_returnPressed);
    connect(input_, &InputLine::historyNotKept, this, [this](const QString& why) {
        AddNotice(QStringLiteral("The lines you send are not kept for the next run (%1); the "
                                 "history kept before stays as it was.")
                      .arg(why));
    });
    connect(&core_.transcript(), &TranscriptStore::linesAdded, this, &ClientWindow::AddLines);
    connect(&core_, &ClientCore::notice, this, &ClientWindow::AddNotice);
    connect(&core_.backend(), &LocaleBackend::stateChanged, this, &ClientWindow::RefreshState);
    connect(&core_.backend(), &LocaleBackend::topicChanged, this, &ClientWindow::ShowTopic);
    // Called once so the status, title and topic are right before the backend signals any change.
    RefreshState();
    ShowTopic();
    input_->setFocus();
}

// Puts the window on the right half of the available screen area. For an area at x 0 and 1920
// wide, left is 0+960+8 = 968 and right is 1919-8 = 1911, so the width is cut to 944 but never
// below minimumSizeHint, the height to the area, and the window is centred vertically.
void ClientWindow::PlaceBesidePlayer() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    constexpr int kGap = 8;
    const QRect area = screen->availableGeometry();
    const int left = area.left() + area.width() / 2 + kGap;
    const int right = area.right() - kGap;
    resize(qMax(qMin(width(), right - left + 1), minimumSizeHint().width()),
           qMin(height(), area.height()));
    // Before the window is shown, a move places its outer corner, frame included.
    move(left, area.top() + (area.height() - height()) / 2);
}

void ClientWindow::SetLinkText(const QString& text) {
    link_->setText(text);
}

// The line is flushed to the view even when refused. Only a zero status records it in the history
// and clears the input; otherwise the text stays for another try.
void ClientWindow::on_Input_returnPressed() {
    const QString line = input_->text();
    const SendResult r = core_.UserInput(line);
    FlushLines();  // the user sees their own line at once
    if (r.status == 0) {
        input_->Remember(line);
        input_->clear();  // kept on failure, so it can be sent again
    }
}

void ClientWindow::AddLines(std::span<const linkproto::TranscriptLineUtf8> lines) {
    // Every line of one call shares this second, both in the log and in the view's stamp.
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    if (log_) {
        const QDateTime when = QDateTime::fromSecsSinceEpoch(second);
        for (const linkproto::TranscriptLineUtf8& line : lines) {
            log_->Add(when, line);
        }
    }
    // arrived_ counts every line since the last flush, including those that never enter the queue;
    // FlushLines uses it to decide on replacing the view.
    arrived_ += qsizetype(lines.size());
    // Only the last kViewLines lines can reach the view: the others scroll out unseen, and are
    // never laid out. A mention among them still asks for the user's attention.
    const std::size_t kept = pending_.size();
    const std::size_t view = kViewLines;
    const std::size_t drop = std::max(kept + lines.size(), view) - view;
    // Lines pushed out here never reach FlushLines' own mention check, so they are scanned now:
    // pending first, then new ones. With a view of 5, 3 pending and 4 arriving, drop is max(7,5)-5
    // = 2, and the 2 oldest pending are scanned. With 1 pending and 6 arriving, drop is 2: the one
    // pending line and the first new line are scanned.
    if (drop > 0 && !unseenMention_ && !isActiveWindow()) {
        const MentionFinder mentions(core_.backend().OwnName());
        for (std::size_t i = 0; i < std::min(drop, kept) && !unseenMention_; ++i) {
            unseenMention_ = mentions.IsMention(PendingAt(i).line);
        }
        for (std::size_t i = 0; i + kept < drop && !unseenMention_; ++i) {
            unseenMention_ = mentions.IsMention(lines[i]);
        }
    }
    // A batch that alone fills the view supersedes the whole queue: it is emptied and only the
    // batch's last kViewLines are kept.
    if (lines.size() >= view) {
        pending_.clear();
        pendingFirst_ = 0;
        lines = lines.last(view);
    }
    // The queue grows to kViewLines and then overwrites its oldest entry at pendingFirst_, which
    // moves on and so always marks the oldest.
    for (const linkproto::TranscriptLineUtf8& line : lines) {
        if (pending_.size() < view) {
            pending_.push_back({line, second});
        } else {
            pending_[pendingFirst_] = {line, second};
            pendingFirst_ = (pendingFirst_ + 1) % view;
        }
    }
    // A running timer is left alone, so steady arrivals cannot push the flush back indefinitely.
    if (!batch_.isActive()) {
        batch_.start(batchMs_);
    }
}

void ClientWindow::FlushLines() {
    // Stopped so that a direct call (a notice or the user's input) is not followed by an empty
    // timed flush. With nothing arrived it returns at once.
    batch_.stop();
    if (arrived_ == 0) {
        return;
    }
    QElapsedTimer took;
    took.start();
    const QString nick = core_.backend().OwnName();
    // A line's UTF-8 byte count bounds its UTF-16 length, so the sum plus 16 a line for the shape,
    // and 8 for each stamp, covers the text without regrowing.
    qsizetype bytes = 0;  // as many characters at most
    for (const Pending& p : pending_) {
        bytes += p.line.name.size() + p.line.text.size() + 16;  // and the shape's own
    }
    ViewText view;
    view.text.reserve(bytes + (settings_.showTimestamps ? qsizetype(pending_.size()) * 8 : 0));
    QString stamp;
    // -1 matches no real second, so the first line always gets a stamp, and it is rebuilt only
    // when the second changes.
    qint64 stampSecond = -1;
    QString name;  // the last speaker's, decoded once for a run of their lines
    QUtf8StringView nameUtf8;
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        const Pending& p = PendingAt(i);
        if (settings_.showTimestamps && p.second != stampSecond) {
            stampSecond = p.second;
            stamp = ViewStamp(QDateTime::fromSecsSinceEpoch(p.second).time());
        }
        // isNull catches the first line, whose empty nameUtf8 would otherwise match an empty name.
        if (name.isNull() || p.line.name != nameUtf8) {
            nameUtf8 = p.line.name;
            name = QString::fromUtf8(nameUtf8);
        }
        const QString text = QString::fromUtf8(p.line.text);
        AppendViewLine(view, stamp, {p.line.kind, p.line.action, name, text}, nick);
    }
    // Everything shown now would scroll out: replace the view's text rather than add to it and
    // then drop the old blocks one by one.
    const bool replace = arrived_ >= kViewLines;
    const bool unseenMention = std::exchange(unseenMention_, false);
    pending_.clear();
    pendingFirst_ = 0;
    arrived_ = 0;
    if (replace) {
        view_->document()->clear();
    }
    InsertView(view);
    // Not forced: a user who has scrolled up stays where they are and gets the new-lines button
    // instead.
    AfterNewText(/*alwaysFollow=*/false);
    if ((view.mentioned || unseenMention) && !isActiveWindow()) {
        QApplication::alert(this);
        emit attentionAsked();
    }
    FlushLog();
    // The next wait is kViewBatchWait times this flush's milliseconds, kept within kViewBatchMs
    // and kViewBatchMaxMs, so slow flushes space out the following ones.
    batchMs_ = static_cast<int>(
        std::clamp<qint64>(kViewBatchWait * took.elapsed(), kViewBatchMs, kViewBatchMaxMs));
}

// One edit block makes the insertion a single document change. The spans are taken in order and
// without overlap: gaps before and after them go in plain, and with no spans the whole text goes
// in plain.
void ClientWindow::InsertView(const ViewText& lines) {
    QTextDocument* doc = view_->document();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    const QTextCharFormat plain;
    // A new block only after existing text, so an empty view gets no blank first line.
    if (!doc->isEmpty()) {
        cursor.insertBlock(QTextBlockFormat(), plain);
    }
    qsizetype at = 0;
    for (const ViewSpan& span : lines.spans) {
        if (span.start > at) {
            cursor.insertText(lines.text.mid(at, span.start - at), plain);
        }
        cursor.insertText(lines.text.mid(span.start, span.length), SpanFormat(span));
        at = span.start + span.length;
    }
    if (at == 0) {
        cursor.insertText(lines.text, plain);
    } else if (at < lines.text.size()) {
        cursor.insertText(lines.text.mid(at), plain);
    }
    cursor.endEditBlock();
}

QTextCharFormat ClientWindow::SpanFormat(const ViewSpan& span) const {
    QTextCharFormat f;
    switch (span.look) {
        case LineLook::Plain:
            break;
        case LineLook::Mention:
            // Dark on amber, both given, so that it reads on a light palette and a dark one.
            f.setBackground(QColor(0xff, 0xd5, 0x4f));
            f.setForeground(QColor(0x1a, 0x1a, 0x1a));
            break;
        case LineLook::Muted: {
            // A middle grey reads on white and on black alike.
            f.setForeground(QColor(0x80, 0x80, 0x80));
            const qreal size = view_->font().pointSizeF();
            // pointSizeF is -1 for a font sized in pixels, and then the size is left alone.
            if (size > 0) {
                f.setFontPointSize(size * 0.85);
            }
            break;
        }
    }
    if (span.link) {
        // Every link has the same mark: a format of its own for each would stay in the document
        // for as long as it lives, however many lines it drops. A click finds the link from
        // its line (LinkAt).
        f.setAnchor(true);
        // A non-empty href makes anchorAt report the link under the pointer, which LinkAt and the
        // hand cursor both test.
        f.setAnchorHref(QStringLiteral("#"));
        f.setFontUnderline(true);
        // Only plain links take the palette's link colour; mentions and muted lines keep their
        // own.
        if (span.look == LineLook::Plain) {
            f.setForeground(view_->palette().link());
        }
    }
    return f;
}

// Notices always scroll to the end. In the log their line breaks become spaces, so each notice
// stays one log line, and the log is flushed at once.
void ClientWindow::AddNotice(const QString& text) {
    FlushLines();  // the lines that came before it go before it
    QTextCharFormat grey;
    grey.setForeground(QColor(0x70, 0x70, 0x70));
    grey.setFontItalic(true);
    const QDateTime now = QDateTime::currentDateTime();
    const QString line = QStringLiteral("— ") + text;
    Append((settings_.showTimestamps ? ViewStamp(now.time()) : QString()) + line, grey,
           /*alwaysFollow=*/true);
    if (log_) {
        QString flat = line;
        flat.replace(QLatin1Char('\r'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
        log_->AddNotice(now, flat);
        FlushLog();
    }
}

void ClientWindow::FlushLog() {
    if (!log_) {
        return;
    }
    const QString error = log_->Flush();
    if (!error.isEmpty()) {
        AddNotice(QStringLiteral("The log could not be written (%1); lines go unlogged until it "
                                 "can be.")
                      .arg(error));
    }
}

// The blockers keep the setChecked calls from firing OnShowTimestamps and OnKeepLog, which would
// write the just-loaded settings back to the file.
void ClientWindow::UseSettings(const ClientSettings& settings, const QString& settingsPath) {
    FlushLines();
    settingsPath_ = settingsPath;
    settings_ = settings;
    const QSignalBlocker stampsBlocked(showTimestamps_);
    const QSignalBlocker logBlocked(keepLog_);
    showTimestamps_->setChecked(settings_.showTimestamps);
    keepLog_->setChecked(settings_.keepLog);
    ApplyLog();
}

void ClientWindow::OnShowTimestamps(bool on) {
    FlushLines();  // the lines before the change are shown as they were
    settings_.showTimestamps = on;
    KeepSetting(kShowTimestampsKey, on);
}

void ClientWindow::OnKeepLog(bool on) {
    FlushLines();  // the lines before the change are logged as they were
    settings_.keepLog = on;
    ApplyLog();
    KeepSetting(kKeepLogKey, on);
}

// With no path, changes last only for this run. settingsFailing_ makes only the first of a row of
// failures raise a notice, and a success clears it.
void ClientWindow::KeepSetting(const char* key, bool value) {
    if (settingsPath_.isEmpty()) {
        return;
    }
    QString error;
    if (StoreClientSetting(settingsPath_, key, value, &error)) {
        settingsFailing_ = false;
    } else if (!std::exchange(settingsFailing_, true)) {
        AddNotice(error + QStringLiteral("; the settings stay as they were in the file."));
    }
}

// Opens or closes the log only when that differs from now, with a notice each time; calling it
// again changes nothing.
void ClientWindow::ApplyLog() {
    if (settings_.keepLog && !log_) {
        log_ = std::make_unique<ChatLog>(logFolder_);
        AddNotice(QStringLiteral("Keeping a log in %1").arg(logFolder_));
    } else if (!settings_.keepLog && log_) {
        log_.reset();
        AddNotice(QStringLiteral("The log is closed."));
    }
}

// All links carry the same href, so the link's text is found again by running FindLinks over the
// block under the pointer. The end position counts too, because cursorForPosition may round to the
// boundary after the last character.
QString ClientWindow::LinkAt(const QPoint& pos) const {
    if (view_->anchorAt(pos).isEmpty()) {
        return {};
    }
    const QTextCursor at = view_->cursorForPosition(pos);
    const QString line = at.block().text();
    const qsizetype i = at.positionInBlock();
    // Links never touch, so the nearest boundary to a link's character is within or at its end.
    for (const LinkSpan& link : FindLinks(line)) {
        if (i >= link.start && i <= link.start + link.length) {
            return line.mid(link.start, link.length);
        }
    }
    return {};
}

// It always returns false, so the view still handles every event itself (selection, cursor,
// scrolling).
bool ClientWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_->viewport()) {
        return QMainWindow::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::MouseMove: {
            const auto* e = static_cast<QMouseEvent*>(event);
            const bool over = !view_->anchorAt(e->position().toPoint()).isEmpty();
            if (over != overLink_) {
                overLink_ = over;
                if (over) {
                    // The viewport's own cursor is saved so that leaving the link puts it back.
                    textCursor_ = view_->viewport()->cursor();
                    view_->viewport()->setCursor(Qt::PointingHandCursor);
                } else {
                    view_->viewport()->setCursor(textCursor_);
                }
            }
            break;
        }
        case QEvent::MouseButtonPress: {
            const auto* e = static_cast<QMouseEvent*>(event);
            // Only a left press on a link is remembered; the release then needs the same link
            // under the pointer.
            pressedLink_ =
                e->button() == Qt::LeftButton ? LinkAt(e->position().toPoint()) : QString();
            break;
        }
        case QEvent::MouseButtonRelease: {
            const auto* e = static_cast<QMouseEvent*>(event);
            const QString link = std::exchange(pressedLink_, QString());
            // A click, not the end of a selection that began on the link.
            if (e->button() == Qt::LeftButton && !link.isEmpty() &&
                LinkAt(e->position().toPoint()) == link && !view_->textCursor().hasSelection()) {
                const QUrl url = LinkTarget(link);
                if (url.isValid()) {
                    openLink_(url);
                }
            }
            break;
        }
        default:
            break;
    }
    return false;
}

// The new block takes `format` too, so the notice's look starts with the block.
void ClientWindow::Append(const QString& text, const QTextCharFormat& format, bool alwaysFollow) {
    QTextCursor cursor(view_->document());
    cursor.movePosition(QTextCursor::End);
    if (!view_->document()->isEmpty()) {
        cursor.insertBlock(QTextBlockFormat(), format);
    }
    cursor.insertText(text, format);
    AfterNewText(alwaysFollow);
}

void ClientWindow::AfterNewText(bool alwaysFollow) {
    if (alwaysFollow) {
        follow_ = true;
    }
    if (follow_) {
        ScrollToEnd();
    } else {
        below_->show();
    }
}

// Also called by the button and on range growth; it turns following back on.
void ClientWindow::ScrollToEnd() {
    follow_ = true;
    below_->hide();
    QScrollBar* bar = view_->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void ClientWindow::OnScrolled() {
    // Away from the end stops following; back at the end follows again.
    const QScrollBar* bar = view_->verticalScrollBar();
    // sliderPosition rather than value, so a drag is judged where the slider is during the drag.
    follow_ = bar->sliderPosition() >= bar->maximum();
    if (follow_) {
        below_->hide();
    }
}

void ClientWindow::OnRangeChanged() {
    // The view lays out wrapped lines after they were added, and the range grows then: the
    // end it follows has moved.
    if (follow_) {
        ScrollToEnd();
    }
}

// Replaces whatever was typed with "/esp Name " and puts the cursor at the end, ready for the
// message.
void ClientWindow::EspTo(const QString& name) {
    if (name.isEmpty()) {
        return;
    }
    input_->setText(QStringLiteral("/esp ") + name + QLatin1Char(' '));
    input_->end(/*mark=*/false);
    input_->setFocus(Qt::OtherFocusReason);
}

void ClientWindow::MemberMenu(const QPoint& at) {
    // A click on empty space gives an invalid index, so there is no name and no menu.
    const QString name = members_->indexAt(at).data(MemberModel::kNameRole).toString();
    if (name.isEmpty()) {
        return;
    }
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("MemberMenu"));
    // The menu deletes itself when closed, and each action captures the name by value.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Send ESP"), this, [this, name] { EspTo(name); });
    menu->addAction(QStringLiteral("Copy name"), this,
                    [name] { QGuiApplication::clipboard()->setText(name); });
    menu->popup(members_->viewport()->mapToGlobal(at));
}

QStringList ClientWindow::OthersPresent() const {
    QStringList names = core_.backend().Members();
    // Every entry equal to the own name is removed.
    names.removeAll(core_.backend().OwnName());
    return names;
}

void ClientWindow::ShowTopic() {
    const QString topic = core_.backend().Topic();
    // topic_ is created as an ElidedLabel in the constructor, which this cast relies on.
    static_cast<ElidedLabel*>(topic_)->SetFullText(topic);
    topic_->setVisible(!topic.trimmed().isEmpty());
}

void ClientWindow::RefreshState() {
    state_->setText(core_.backend().StateText());
    // The title is the user's own name, refreshed with each state change.
    setWindowTitle(core_.backend().OwnName());  // Qt adds " — Velmora"
}

}  // namespace client
