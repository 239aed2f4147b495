#include "chat/client/client_core.h"

#include "common/linkproto/link_status.h"

namespace client {

UserCommand ParseUserInput(const QString& line) {
    UserCommand c;
    if (line.trimmed().isEmpty()) {
        return c;
    }
    if (!line.startsWith(QLatin1Char('/'))) {
        c.kind = UserCommand::Kind::Say;
        c.text = line;
        return c;
    }
    if (line.startsWith(QLatin1String("//"))) {  // a line that begins with a slash of its own
        c.kind = UserCommand::Kind::Say;
        c.text = line.mid(1);
        return c;
    }
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    const QString command = line.mid(1, space < 0 ? -1 : space - 1).toLower();
    if (command != QLatin1String("esp") && command != QLatin1String("msg")) {
        c.kind = UserCommand::Kind::Unknown;
        c.target = command;
        return c;
    }
    const QString rest = space < 0 ? QString() : line.mid(space + 1).trimmed();
    const qsizetype gap = rest.indexOf(QLatin1Char(' '));
    if (rest.isEmpty() || gap < 0 || rest.mid(gap + 1).trimmed().isEmpty()) {
        c.kind = UserCommand::Kind::Incomplete;
        return c;
    }
    c.kind = UserCommand::Kind::Esp;
    c.target = rest.left(gap);
    qsizetype start = gap + 1;
    while (start < rest.size() && rest.at(start) == QLatin1Char(' ')) {
        ++start;  // the blanks that separate the name from the text
    }
    c.text = rest.mid(start);
    return c;
}

ClientCore::ClientCore(LocaleBackend& backend, QObject* parent)
    : QObject(parent), backend_(backend) {
    connect(&backend_, &LocaleBackend::spoken, &transcript_, &TranscriptStore::Spoken);
    connect(&backend_, &LocaleBackend::spokenLines, &transcript_, &TranscriptStore::SpokenLines);
    connect(&backend_, &LocaleBackend::espReceived, &transcript_, &TranscriptStore::EspFrom);
    connect(&backend_, &LocaleBackend::arrived, &transcript_, &TranscriptStore::Arrived);
    connect(&backend_, &LocaleBackend::left, &transcript_, &TranscriptStore::Left);
    connect(&backend_, &LocaleBackend::notice, this, &ClientCore::notice);
}

SendResult ClientCore::Send(int mode, const QString& target, const QString& text) {
    SendResult r;
    if ((mode == 0 || mode == 2) && text.toUtf8().size() > kMaxTextBytes) {
        r = {linkproto::kLinkTooLong,
             QStringLiteral("text too long: at most %1 bytes").arg(kMaxTextBytes)};
    } else if (mode == 0) {
        r = backend_.Say(text);
        if (r.status == linkproto::kLinkSent) {
            transcript_.Spoken(backend_.OwnName(), text);
        }
    } else if (mode == 2) {
        r = backend_.Esp(target, text);
        if (r.status == linkproto::kLinkSent) {
            transcript_.EspTo(target.trimmed(), text);
        }
    } else {
        r = {linkproto::kLinkBadRequest,
             QStringLiteral("bad request: mode %1 is neither 0 (speak) nor 2 (ESP)").arg(mode)};
    }
    return r;
}

SendResult ClientCore::UserInput(const QString& line) {
    const UserCommand c = ParseUserInput(line);
    SendResult r{linkproto::kLinkSent, QString()};
    switch (c.kind) {
        case UserCommand::Kind::Nothing:
            return r;
        case UserCommand::Kind::Say:
            r = Send(0, QString(), c.text);
            break;
        case UserCommand::Kind::Esp:
            r = Send(2, c.target, c.text);
            break;
        case UserCommand::Kind::Unknown:
            r = {linkproto::kLinkBadRequest,
                 QStringLiteral("unknown command /%1: type /esp Name text, or text to speak")
                     .arg(c.target)};
            break;
        case UserCommand::Kind::Incomplete:
            r = {linkproto::kLinkBadRequest, QStringLiteral("type /esp Name text")};
            break;
    }
    if (r.status != linkproto::kLinkSent) {
        emit notice(QStringLiteral("Not sent (%1).").arg(r.detail));
    }
    return r;
}

}  // namespace client
