#include "chat/client/client_window.h"

#include "chat/client/action_text.h"
#include "chat/client/member_model.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

namespace client {

namespace {

// A one-line label that shows as much of its text as fits, with "…" where it is cut.
class ElidedLabel : public QLabel {
public:
    void SetFullText(const QString& text) {
        full_ = text;
        setToolTip(text);
        Elide();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        Elide();
    }

private:
    void Elide() {
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, contentsRect().width()));
    }

    QString full_;
};

}  // namespace

ClientWindow::ClientWindow(ClientCore& core, QWidget* parent)
    : QMainWindow(parent),
      core_(core),
      view_(new QPlainTextEdit),
      members_(new QListView),
      input_(new InputLine),
      topic_(new ElidedLabel),
      state_(new QLabel),
      link_(new QLabel),
      below_(new QPushButton(QStringLiteral("New lines below \u2193"))) {
    view_->setObjectName(QStringLiteral("Transcript"));
    view_->setReadOnly(true);
    view_->setMaximumBlockCount(kViewLines);
    view_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    members_->setObjectName(QStringLiteral("Present"));
    members_->setModel(new MemberModel(core_.backend(), members_));
    members_->setSelectionMode(QAbstractItemView::NoSelection);
    members_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row is one line of text: the view lays out thousands without measuring each.
    members_->setUniformItemSizes(true);
    members_->setTextElideMode(Qt::ElideRight);
    members_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(members_, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        EspTo(index.data(MemberModel::kNameRole).toString());
    });
    connect(members_, &QListView::customContextMenuRequested, this, &ClientWindow::MemberMenu);
    input_->setObjectName(QStringLiteral("Input"));
    input_->setPlaceholderText(
        QStringLiteral("Say something, or /esp Name text; /help lists the commands"));
    input_->SetPageScroller(view_->verticalScrollBar());
    input_->SetNames([this] { return OthersPresent(); });
    topic_->setObjectName(QStringLiteral("Topic"));
    topic_->setTextFormat(Qt::PlainText);
    // Its width follows the window's; a long topic never widens the window.
    topic_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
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
    statusBar()->addWidget(state_, 1);
    statusBar()->addPermanentWidget(link_);
    resize(640, 420);

    QScrollBar* bar = view_->verticalScrollBar();
    // Only the user's own scrolling (wheel, keys, the bar) is an action: the view's own
    // moves, as it lays out lines or drops old ones, are not.
    connect(bar, &QScrollBar::actionTriggered, this, &ClientWindow::OnScrolled);
    connect(bar, &QScrollBar::rangeChanged, this, &ClientWindow::OnRangeChanged);
    connect(below_, &QPushButton::clicked, this, &ClientWindow::ScrollToEnd);
    batch_.setSingleShot(true);
    connect(&batch_, &QTimer::timeout, this, &ClientWindow::FlushLines);
    connect(input_, &QLineEdit::returnPressed, this, &ClientWindow::on_Input_returnPressed);
    connect(&core_.transcript(), &TranscriptStore::linesAdded, this, &ClientWindow::AddLines);
    connect(&core_, &ClientCore::notice, this, &ClientWindow::AddNotice);
    connect(&core_.backend(), &LocaleBackend::stateChanged, this, &ClientWindow::RefreshState);
    connect(&core_.backend(), &LocaleBackend::topicChanged, this, &ClientWindow::ShowTopic);
    RefreshState();
    ShowTopic();
    input_->setFocus();
}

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

void ClientWindow::on_Input_returnPressed() {
    const QString line = input_->text();
    const SendResult r = core_.UserInput(line);
    FlushLines();  // the user sees their own line at once
    if (r.status == 0) {
        input_->Remember(line);
        input_->clear();  // kept on failure, so it can be sent again
    }
}

void ClientWindow::AddLines(qsizetype count) {
    // Only counted: the batch takes its text from the transcript, and only the lines that stay
    // in view, however many came.
    pending_ = std::min<qsizetype>(pending_ + count, kViewLines);
    if (!batch_.isActive()) {
        batch_.start(batchMs_);
    }
}

void ClientWindow::FlushLines() {
    batch_.stop();
    if (pending_ == 0) {
        return;
    }
    QElapsedTimer took;
    took.start();
    const QString text = ShowActions(QString::fromUtf8(core_.transcript().LastLines(pending_)))
                             .replace(QLatin1String("\r\n"), QString(QChar::ParagraphSeparator));
    if (pending_ >= kViewLines) {
        // Everything shown now would scroll out: replace the view's text rather than add to it
        // and then drop the old blocks one by one.
        view_->document()->setPlainText(text);
        AfterNewText(/*alwaysFollow=*/false);
    } else {
        Append(text, QTextCharFormat(), /*alwaysFollow=*/false);
    }
    pending_ = 0;
    batchMs_ = static_cast<int>(
        std::clamp<qint64>(kViewBatchWait * took.elapsed(), kViewBatchMs, kViewBatchMaxMs));
}

void ClientWindow::AddNotice(const QString& text) {
    FlushLines();  // the lines that came before it go before it
    QTextCharFormat grey;
    grey.setForeground(QColor(0x70, 0x70, 0x70));
    grey.setFontItalic(true);
    Append(QStringLiteral("— ") + text, grey, /*alwaysFollow=*/true);
}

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

void ClientWindow::ScrollToEnd() {
    follow_ = true;
    below_->hide();
    QScrollBar* bar = view_->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void ClientWindow::OnScrolled() {
    // Away from the end stops following; back at the end follows again.
    const QScrollBar* bar = view_->verticalScrollBar();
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

void ClientWindow::EspTo(const QString& name) {
    if (name.isEmpty()) {
        return;
    }
    input_->setText(QStringLiteral("/esp ") + name + QLatin1Char(' '));
    input_->end(/*mark=*/false);
    input_->setFocus(Qt::OtherFocusReason);
}

void ClientWindow::MemberMenu(const QPoint& at) {
    const QString name = members_->indexAt(at).data(MemberModel::kNameRole).toString();
    if (name.isEmpty()) {
        return;
    }
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("MemberMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Send ESP"), this, [this, name] { EspTo(name); });
    menu->addAction(QStringLiteral("Copy name"), this,
                    [name] { QGuiApplication::clipboard()->setText(name); });
    menu->popup(members_->viewport()->mapToGlobal(at));
}

QStringList ClientWindow::OthersPresent() const {
    QStringList names = core_.backend().Members();
    names.removeAll(core_.backend().OwnName());
    return names;
}

void ClientWindow::ShowTopic() {
    const QString topic = core_.backend().Topic();
    static_cast<ElidedLabel*>(topic_)->SetFullText(topic);
    topic_->setVisible(!topic.trimmed().isEmpty());
}

void ClientWindow::RefreshState() {
    state_->setText(core_.backend().StateText());
    setWindowTitle(core_.backend().OwnName());  // Qt adds " — Velmora"
}

}  // namespace client
