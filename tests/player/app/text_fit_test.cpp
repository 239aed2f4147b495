// Every text of the game window, the help window and the About window fits its box in the fonts
// the program uses: wrapped as the control wraps it, within the control, and not under a
// control that lies above it.
#include "player/app/help_windows.h"
#include "player/app/layout.h"
#include "player/app/main_window.h"
#include "recording_card_library.h"
#include "scripted_chat_link.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

QString Show(const QRectF& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Where a label draws its text, and the rectangle that text needs, both in the label's
// coordinates (as QLabel lays out plain text).
void LabelText(const QLabel* label, QRectF* box, QRectF* needed) {
    QRect cr = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                              -label->margin());
    const Qt::Alignment align =
        QStyle::visualAlignment(label->layoutDirection(), label->alignment());
    int indent = label->indent();
    if (indent < 0 && label->frameWidth() > 0) {
        indent = label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
    }
    if (indent > 0) {
        if (align & Qt::AlignLeft)
            cr.setLeft(cr.left() + indent);
        if (align & Qt::AlignRight)
            cr.setRight(cr.right() - indent);
        if (align & Qt::AlignTop)
            cr.setTop(cr.top() + indent);
        if (align & Qt::AlignBottom)
            cr.setBottom(cr.bottom() - indent);
    }
    const int flags = int(align) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    *box = cr;
    *needed = QFontMetricsF(label->font()).boundingRect(*box, flags, label->text());
}

// Where a push button draws its caption, and the rectangle the caption needs.
void ButtonText(const QPushButton* button, QRectF* box, QRectF* needed) {
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.text = button->text();
    opt.features =
        button->isDefault() ? QStyleOptionButton::DefaultButton : QStyleOptionButton::None;
    *box = button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
    *needed = QFontMetricsF(button->font())
                  .boundingRect(*box, Qt::AlignCenter | Qt::TextShowMnemonic, button->text());
}

// Empty when the control's text fits; otherwise what is wrong.
QString Misfit(const QWidget* control) {
    QRectF box, needed;
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        LabelText(label, &box, &needed);
    } else if (const auto* button = qobject_cast<const QPushButton*>(control)) {
        ButtonText(button, &box, &needed);
    } else {
        return QStringLiteral("not a label or a button");
    }
    if (!box.contains(needed)) {
        return QStringLiteral("needs %1 in its box %2 (font %3)")
            .arg(Show(needed), Show(box), QFontInfo(control->font()).family());
    }
    const QWidget* window = control->parentWidget();
    const QRectF drawn = needed.translated(control->pos());
    if (!QRectF(window->rect()).contains(drawn)) {
        return QStringLiteral("drawn at %1, beyond the window's client area %2")
            .arg(Show(drawn), Show(QRectF(window->rect())));
    }
    // Siblings later in the list lie above it.
    const QObjectList& siblings = window->children();
    for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(control)) + 1; i < siblings.size();
         ++i) {
        const auto* above = qobject_cast<const QWidget*>(siblings[i]);
        // The window's own dialogs (Help, About, ...) are its children but windows of their own.
        if (above && !above->isWindow() && !above->isHidden() &&
            QRectF(above->geometry()).intersects(drawn)) {
            return QStringLiteral("drawn at %1, partly under %2 at %3")
                .arg(Show(drawn), above->objectName(), Show(QRectF(above->geometry())));
        }
    }
    return {};
}

}  // namespace

class TextFitTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir config;
    testing_support::RecordingCardLibrary cards;
    testing_support::ScriptedChatLink link;
    std::unique_ptr<table::CardSurface> surface;
    std::unique_ptr<app::RodirEdozaz> main;
    QWidget* help = nullptr;
    QWidget* about = nullptr;

    QWidget* Window(const QString& name) const {
        if (name == QLatin1String("RodirEdozaz"))
            return main.get();
        return name == QLatin1String("HelpMe") ? help : about;
    }

private slots:
    void initTestCase() {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        surface = std::make_unique<table::CardSurface>(QSize(489, 480), app::kLightYellow);
        app::RodirEdozaz::Parts parts;
        parts.cards = &cards;
        parts.surface = surface.get();
        parts.link = &link;
        parts.showMessage = [](const QString&) {};
        main = std::make_unique<app::RodirEdozaz>(std::move(parts));
        main->StartUp();  // the working size: the window is as narrow as it gets
        app::HelpWindows& windows = main->helpWindows();
        windows.ShowAbout();
        windows.ShowHelp();
        help = windows.help();
        about = windows.about();
        QVERIFY(help && about);
    }

    void cleanupTestCase() { main.reset(); }

    // The layout was drawn for faces of these widths; a stand-in face overflows it.
    void fontsAreTheLayoutsFaces() {
        const QString hint = QStringLiteral(" (install fonts-liberation2)");
        QCOMPARE(QFontInfo(app::SansFont(8.25, true)).family() + hint,
                 QStringLiteral("Liberation Sans") + hint);
        QCOMPARE(QFontInfo(app::SerifFont(8.25, false)).family() + hint,
                 QStringLiteral("Liberation Serif") + hint);
    }

    void everyTextFits_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        for (const char* const window : {"RodirEdozaz", "HelpMe", "About"}) {
            const QString name = QLatin1String(window);
            for (QObject* child : Window(name)->children()) {
                const auto* label = qobject_cast<QLabel*>(child);
                const auto* button = qobject_cast<QPushButton*>(child);
                if ((label && !label->text().isEmpty()) || (button && !button->text().isEmpty())) {
                    QTest::addRow("%s %s", qPrintable(name), qPrintable(child->objectName()))
                        << name << child->objectName();
                }
            }
        }
    }

    void everyTextFits() {
        QFETCH(QString, window);
        QFETCH(QString, control);
        const auto* w = Window(window)->findChild<QWidget*>(control, Qt::FindDirectChildrenOnly);
        QVERIFY(w);
        const QString misfit = Misfit(w);
        QVERIFY2(
            misfit.isEmpty(),
            qPrintable(QStringLiteral("\"%1\" %2").arg(w->property("text").toString(), misfit)));
    }
};

QTEST_MAIN(TextFitTest)
#include "text_fit_test.moc"
