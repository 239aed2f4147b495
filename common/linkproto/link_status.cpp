/*
 * Builds a status's wire text: a short name, joined with any detail by LinkStatusExplanation, then
 * prefixed with the number by FormatLinkStatus.
 */
#include "common/linkproto/link_status.h"

namespace linkproto {

QString LinkStatusName(Status status) {
    switch (status) {
        case Status::Sent:
            return QStringLiteral("sent");
        case Status::BadRequest:
            return QStringLiteral("bad request");
        case Status::NoSuchAvatar:
            return QStringLiteral("no such avatar");
        case Status::TooLong:
            return QStringLiteral("too long");
        case Status::Offline:
            return QStringLiteral("offline");
        case Status::Busy:
            return QStringLiteral("busy");
        case Status::NotConnected:
            return QStringLiteral("not connected");
        case Status::NoAnswer:
            return QStringLiteral("no answer");
    }
    // A number with no named case, such as 4 converted from an int unchanged, falls past the
    // switch and gets "failed".
    return QStringLiteral("failed");
}

QString LinkStatusExplanation(Status status, const QString& detail) {
    const QString name = LinkStatusName(status);
    if (detail.isEmpty()) {
        return name;
    }
    // A detail such as "busy: still connecting" for Busy is returned as it is, so the name is not
    // doubled.
    if (detail.startsWith(name)) {
        return detail;
    }
    return name + QStringLiteral(": ") + detail;
}

QString FormatLinkStatus(Status status, const QString& explanation) {
    // Busy with "busy" gives "6 busy".
    return QString::number(int(status)) + QLatin1Char(' ') + explanation;
}

}  // namespace linkproto
