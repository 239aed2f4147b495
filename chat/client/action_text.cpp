#include "chat/client/action_text.h"

#include "chat/irc/irc_text.h"

namespace client {

QString ActionRecord(const QString& text) {
    return QStringLiteral("*%1*").arg(irc::BlankControls(text).trimmed());
}

QString ShownAction(QStringView line) {
    const qsizetype colon = line.indexOf(QLatin1String(": *"));
    if (colon <= 0 || line.size() < colon + 5 || !line.endsWith(u'*')) {
        return {};
    }
    const QStringView name = line.left(colon);
    const QStringView text = line.mid(colon + 3, line.size() - colon - 4);
    if (name.contains(u' ') || text.startsWith(u'*') || text.endsWith(u'*') ||
        text.trimmed().isEmpty()) {
        return {};
    }
    return QStringLiteral("* %1 %2").arg(name, text);
}

QString ShowActions(const QString& lines) {
    // Most batches hold no action at all: they are passed on untouched.
    if (!lines.contains(QLatin1String(": *"))) {
        return lines;
    }
    QString shown;
    shown.reserve(lines.size());
    qsizetype start = 0;
    while (start <= lines.size()) {
        qsizetype end = lines.indexOf(QLatin1String("\r\n"), start);
        if (end < 0) {
            end = lines.size();
        }
        const QStringView line = QStringView(lines).mid(start, end - start);
        const QString action = ShownAction(line);
        if (action.isEmpty()) {
            shown += line;
        } else {
            shown += action;
        }
        if (end < lines.size()) {
            shown += QLatin1String("\r\n");
        }
        start = end + 2;
    }
    return shown;
}

}  // namespace client
