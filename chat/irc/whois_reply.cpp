#include "chat/irc/whois_reply.h"

#include "chat/irc/irc_text.h"

#include <QDateTime>

namespace irc {

namespace {

QString Text(const QByteArray& bytes) {
    return CleanIncomingText(DecodeIrcBytes(bytes)).trimmed();
}

// "01:02:03" for 3723 seconds; days in front when there are any ("2d 01:02:03").
QString Duration(qint64 seconds) {
    const qint64 days = seconds / 86400;
    const QString clock = QStringLiteral("%1:%2:%3")
                              .arg((seconds / 3600) % 24, 2, 10, QLatin1Char('0'))
                              .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                              .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return days > 0 ? QStringLiteral("%1d %2").arg(days).arg(clock) : clock;
}

}  // namespace

std::optional<QString> WhoisReplyText(Reply reply, const IrcMessage& m, const QTimeZone& zone) {
    const QString nick = Text(m.Param(1));
    const QString last = Text(m.params.value(m.params.size() - 1));
    const QString head = QStringLiteral("[%1] ").arg(nick);
    switch (reply) {
        case Reply::WhoisUser:
            return head + QStringLiteral("(%1@%2): %3")
                              .arg(Text(m.Param(2)), Text(m.Param(3)),
                                   m.params.size() > 5 ? last : QString());
        case Reply::WhoisServer:
            return head + (m.params.size() > 3
                               ? QStringLiteral("%1 (%2)").arg(Text(m.Param(2)), last)
                               : Text(m.Param(2)));
        case Reply::WhoisOperator:
        case Reply::WhoisSecure:
            return head + last;
        case Reply::WhoisIdle: {
            bool ok = false;
            const qint64 idle = m.Param(2).toLongLong(&ok);
            if (!ok || idle < 0) {
                return head + last;
            }
            QString text = QStringLiteral("idle %1").arg(Duration(idle));
            bool signedOn = false;
            const qint64 since = m.params.size() > 4 ? m.Param(3).toLongLong(&signedOn) : 0;
            if (signedOn && since > 0) {
                text += QStringLiteral(", signed on %1")
                            .arg(QDateTime::fromSecsSinceEpoch(since, zone)
                                     .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            }
            return head + text;
        }
        case Reply::WhoisChannels:
            return head + last;
        case Reply::WhoisAccount:
            return head + QStringLiteral("%1 %2").arg(last, Text(m.Param(2)));
        case Reply::EndOfWhois:
            return head + QStringLiteral("End of WHOIS");
        default:
            return std::nullopt;
    }
}

}  // namespace irc
