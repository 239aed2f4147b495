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

}  // namespace client
