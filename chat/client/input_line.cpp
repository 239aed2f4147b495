/*
 * Extends a line edit with a history of sent lines, Tab completion of names, page scrolling of
 * another widget's bar, whole-character cuts at the length limit and a caret that stops blinking
 * when idle. history_ holds the lines, walk_ the one shown and draft_ the unsent text. Remember
 * and SetHistoryFile reset that walk, and Save rewrites the whole file. Tab state lives in cycle_,
 * valid only while text and caret match what the last completion left.
 */
#include "chat/client/input_line.h"

#include "common/userfiles/user_files.h"

#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyleHints>

#include <algorithm>
#include <utility>

namespace client {

namespace {

// Only the part before any '@' counts and case is ignored, so "chanserv" and "q@host" both match.
bool IsServiceName(const QString& name) {
    // NickServ, ChanServ, AuthServ, …, and QuakeNet's Q (Q@CServe.quakenet.org).
    const QString n = name.section(QLatin1Char('@'), 0, 0);
    return n.endsWith(QLatin1String("serv"), Qt::CaseInsensitive) ||
           n.compare(QLatin1String("Q"), Qt::CaseInsensitive) == 0;
}

}  // namespace

InputLine::InputLine(QWidget* parent) : QLineEdit(parent) {
    // textEdited comes only from the user's edits, never from setText, so text put in by Walk or
    // Complete is not cut here.
    connect(this, &QLineEdit::textEdited, this, &InputLine::KeepWholeCharacters);
    blinkTime_.setSingleShot(true);
    connect(&blinkTime_, &QTimer::timeout, this, [this] { SetBlinking(false); });
}

InputLine::~InputLine() {
    SetBlinking(true);  // the application's text fields blink as the desktop says again
}

void InputLine::Touched() {
    SetBlinking(true);
    blinkTime_.start(blinkFor_);
}

void InputLine::SetBlinking(bool on) {
    if (on == blinking_) {
        return;
    }
    blinking_ = on;
    // Qt's text fields follow the application's flash time, and a time of 0 keeps their caret
    // lit without a timer. The desktop's time is taken before the first change.
    QStyleHints* hints = QGuiApplication::styleHints();
    // blinking_ starts true, so the first change is always to 0. This value is shared by every
    // InputLine in the process.
    static const int desktopFlashTime = hints->cursorFlashTime();
    hints->setCursorFlashTime(on ? desktopFlashTime : 0);
}

QString InputLine::Kept(QString line) {
    // Each control character becomes exactly one blank, so the length and caret positions stay the
    // same; tabs, line breaks and NUL are among them.
    for (QChar& c : line) {
        if (c.category() == QChar::Other_Control) {
            c = QLatin1Char(' ');
        }
    }
    return line;
}

void InputLine::KeepWholeCharacters() {
    // Only a text at the length limit may have been cut; the cut ends where the caret stands.
    const QString line = text();
    const int caret = cursorPosition();
    // Returns unless the text is at the limit and the unit before the caret is a high surrogate
    // without its low half after it. With maxLength 10 and a lone high surrogate at index 9, the
    // text drops to 9 units.
    if (line.size() < maxLength() || caret <= 0 || !line.at(caret - 1).isHighSurrogate() ||
        (caret < line.size() && line.at(caret).isLowSurrogate())) {
        return;
    }
    setSelection(caret - 1, 1);
    del();
}

QString InputLine::DefaultHistoryFile() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // With no writable data folder the path is empty, and SetHistoryFile then keeps the history
    // only in memory.
    return data.isEmpty() ? QString() : data + QStringLiteral("/velmora/input-history");
}

bool InputLine::IsSecret(const QString& line) {
    // Empty pieces are dropped, so leading or doubled blanks do not hide the command, which is
    // compared without its slash and in lower case.
    const QStringList words = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty() || !words.first().startsWith(QLatin1Char('/'))) {
        return false;
    }
    const QString command = words.first().mid(1).toLower();
    static const QStringList kLogins = {
        QStringLiteral("pass"),     QStringLiteral("oper"),     QStringLiteral("identify"),
        QStringLiteral("login"),    QStringLiteral("register"), QStringLiteral("ns"),
        QStringLiteral("nickserv"), QStringLiteral("cs"),       QStringLiteral("chanserv"),
        QStringLiteral("authserv"), QStringLiteral("auth"),     QStringLiteral("msg_nickserv"),
    };
    if (kLogins.contains(command)) {
        return true;
    }
    static const QStringList kMessages = {QStringLiteral("msg"), QStringLiteral("esp"),
                                          QStringLiteral("query"), QStringLiteral("notice")};
    if (kMessages.contains(command)) {
        // "/msg NickServ identify pw" is secret, since the target is a service; "/msg bob hi" is
        // not.
        return words.size() > 1 && IsServiceName(words.at(1));
    }
    // Here the second word is the IRC command: PASS, OPER and AUTHENTICATE always count, and
    // PRIVMSG or NOTICE only toward a service, as in "/quote PRIVMSG NickServ :identify pw".
    if (command == QLatin1String("quote") || command == QLatin1String("raw")) {
        if (words.size() < 2) {
            return false;
        }
        const QString raw = words.at(1).toLower();
        return raw == QLatin1String("pass") || raw == QLatin1String("oper") ||
               raw == QLatin1String("authenticate") || raw == QLatin1String("ns") ||
               raw == QLatin1String("nickserv") ||
               ((raw == QLatin1String("privmsg") || raw == QLatin1String("notice")) &&
                words.size() > 2 && IsServiceName(words.at(2)));
    }
    return false;
}

void InputLine::SetHistoryFile(const QString& path) {
    historyFile_ = path;
    // The old lines are dropped even when the new file cannot be opened, which leaves an empty
    // history.
    history_.clear();
    QFile file(path);
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
        // A short file by design; a larger one (edited by hand, say) gives its last lines.
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray& bytes : lines) {
            // Removing CR makes a file with CRLF ends give the same lines; blank and secret lines
            // are left out, as Remember would.
            const QString line = Kept(QString::fromUtf8(bytes).remove(QLatin1Char('\r')));
            if (!line.trimmed().isEmpty() && !IsSecret(line)) {
                history_.append(line);
            }
        }
        // Only the newest stay: 350 lines read keep the last 300.
        if (history_.size() > kHistoryLines) {
            history_.remove(0, history_.size() - kHistoryLines);
        }
    }
    walk_ = history_.size();
    draft_.clear();
}

void InputLine::Remember(const QString& line) {
    // Reset even when the line is not kept, so Up after any send starts from the newest line.
    walk_ = history_.size();
    draft_.clear();
    if (line.trimmed().isEmpty() || IsSecret(line) ||
        (!history_.isEmpty() && history_.last() == Kept(line))) {
        return;
    }
    // One line each in the file: a pasted line break would split the line, and no control
    // character belongs in a text file.
    history_.append(Kept(line));
    if (history_.size() > kHistoryLines) {
        history_.remove(0, history_.size() - kHistoryLines);
    }
    walk_ = history_.size();
    Save();
}

void InputLine::Save() {
    if (historyFile_.isEmpty()) {
        return;
    }
    QByteArray bytes;
    for (const QString& line : history_) {
        bytes += line.toUtf8() + '\n';
    }
    // Replaced whole, so that a crash or a full disk leaves the old file or the new one.
    QString error;
    if (userfiles::WriteUserFile(historyFile_, bytes, &error)) {
        saveFailing_ = false;
    } else if (!std::exchange(saveFailing_, true)) {
        emit historyNotKept(error);
    }
}

void InputLine::Walk(int step) {
    // With 3 lines and walk_ at 3, Up goes to 2; Up at 0 or Down at 3 changes nothing.
    const qsizetype to = std::clamp<qsizetype>(walk_ + step, 0, history_.size());
    if (to == walk_) {
        return;
    }
    // Leaving the draft position saves the typed text, and returning to history_.size() puts it
    // back.
    if (walk_ == history_.size()) {
        draft_ = text();
    }
    walk_ = to;
    setText(walk_ == history_.size() ? draft_ : history_.at(walk_));
}

void InputLine::Complete(bool backwards) {
    // Tab continues the cycle only if nothing was typed or moved since the last completion; any
    // change starts a fresh match.
    const bool cycling =
        !cycle_.matches.isEmpty() && text() == cycle_.text && cursorPosition() == cycle_.caret;
    if (!cycling) {
        cycle_ = {};
        const QString line = text();
        const int caret = cursorPosition();
        // The prefix runs back from the caret to the last blank: in "hi al" with the caret at 5 it
        // is "al", starting at 3.
        qsizetype start = caret;
        while (start > 0 && line.at(start - 1) != QLatin1Char(' ')) {
            --start;
        }
        const QString prefix = line.mid(start, caret - start);
        if (prefix.isEmpty() || !names_) {
            return;
        }
        QStringList matches;
        for (const QString& name : names_()) {
            if (name.startsWith(prefix, Qt::CaseInsensitive)) {
                matches << name;
            }
        }
        if (matches.isEmpty()) {
            return;
        }
        // Case is ignored in the order, so "alan" comes before "Alice"; Shift+Tab starts from the
        // last match.
        std::sort(matches.begin(), matches.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        cycle_.matches = matches;
        cycle_.index = backwards ? matches.size() - 1 : 0;
        cycle_.start = start;
        // What the completion replaces: the prefix typed, up to the caret.
        cycle_.text = line.left(start) + line.mid(caret);
        cycle_.caret = static_cast<int>(start);
    } else {
        // Take the last completion out again and put in the next name.
        const qsizetype n = cycle_.matches.size();
        cycle_.index = (cycle_.index + (backwards ? n - 1 : 1)) % n;
        const QString previous = cycle_.text;
        // The last insertion, name plus separator, is taken out again: "hi alan " with the caret
        // at 8 and start at 3 loses 5 characters, leaving "hi ".
        const qsizetype added = cycle_.caret - cycle_.start;
        cycle_.text = previous.left(cycle_.start) + previous.mid(cycle_.start + added);
    }
    const QString& name = cycle_.matches.at(cycle_.index);
    // Only a name at the very start of the line gets ", " after it.
    const QString insert = name + (cycle_.start == 0 ? QStringLiteral(", ") : QStringLiteral(" "));
    QString line = cycle_.text;
    QString rest = line.mid(cycle_.start);
    // After a name there is one blank, however many the completion and the text had.
    if (insert.endsWith(QLatin1Char(' ')) && rest.startsWith(QLatin1Char(' '))) {
        rest.remove(0, 1);
    }
    line = line.left(cycle_.start) + insert + rest;
    const int caret = static_cast<int>(cycle_.start + insert.size());
    setText(line);
    setCursorPosition(caret);
    cycle_.text = line;
    cycle_.caret = caret;
}

bool InputLine::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::FocusIn:
            Touched();
            break;
        default:
            break;
    }
    // Tab and Shift+Tab complete here: they never move the focus out of the input.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // QWidget::event moves the focus on Tab or Backtab without Ctrl or Alt before
        // keyPressEvent runs, so the key is taken here under the same test and reported handled.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            Complete(key->key() == Qt::Key_Backtab);
            return true;
        }
    }
    return QLineEdit::event(event);
}

void InputLine::keyPressEvent(QKeyEvent* event) {
    // Any modifier but the keypad's goes to QLineEdit unchanged, so Shift+Up and the like keep
    // their usual meaning.
    if (event->modifiers() & ~(Qt::KeypadModifier)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
        case Qt::Key_Up:
            Walk(-1);
            return;
        case Qt::Key_Down:
            Walk(+1);
            return;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // Without a scroller the keys do nothing, and they never reach QLineEdit.
            if (pageBar_) {
                pageBar_->triggerAction(event->key() == Qt::Key_PageUp
                                            ? QAbstractSlider::SliderPageStepSub
                                            : QAbstractSlider::SliderPageStepAdd);
            }
            return;
        default:
            QLineEdit::keyPressEvent(event);
    }
}

}  // namespace client
