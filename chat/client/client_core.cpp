/*
 * Joins the locale backend to the transcript store. The backend's heard, spoken-line, arrival and
 * departure signals become transcript lines, and its notices are passed on as this core's.
 * UserInput parses a line into a UserCommand and Command dispatches it. Text the user sends is
 * added to the transcript only when the backend reports it sent, so a failed send leaves no line.
 */
#include "chat/client/client_core.h"

#include "chat/irc/irc_text.h"
#include "common/linkproto/link_status.h"
#include "common/names/case_fold.h"

namespace client {

using Kind = linkproto::TranscriptKind;

ClientCore::ClientCore(LocaleBackend& backend, QObject* parent)
    : QObject(parent), backend_(backend) {
    connect(&backend_, &LocaleBackend::heard, &transcript_, &TranscriptStore::Add);
    connect(&backend_, &LocaleBackend::spokenLines, &transcript_, &TranscriptStore::SpokenLines);
    connect(&backend_, &LocaleBackend::arrived, this, [this](const QString& name) {
        transcript_.Add({Kind::Arrival, false, name, {}});
    });
    connect(&backend_, &LocaleBackend::left, this, [this](const QString& name) {
        transcript_.Add({Kind::Departure, false, name, {}});
    });
    connect(&backend_, &LocaleBackend::notice, this, &ClientCore::notice);
}

SendResult ClientCore::Send(int mode, const QString& target, const QString& text) {
    SendResult r;
    // The limit is checked on the UTF-8 bytes before the backend is asked. A text of exactly
    // kMaxTextBytes bytes passes and one byte more fails. A bad mode is refused whatever its
    // length.
    if ((mode == 0 || mode == 2) && text.toUtf8().size() > kMaxTextBytes) {
        r = {linkproto::kLinkTooLong,
             QStringLiteral("text too long: at most %1 bytes").arg(kMaxTextBytes)};
    } else if (mode == 0) {
        r = backend_.Say(text);
        if (r.status == linkproto::kLinkSent) {
            transcript_.Add({Kind::Speech, false, backend_.OwnName(), text});
        }
    } else if (mode == 2) {
        r = backend_.Esp(target, text);
        if (r.status == linkproto::kLinkSent) {
            // The target is trimmed so the line names the avatar without blanks.
            transcript_.Add({Kind::EspTo, false, target.trimmed(), text});
        }
    } else {
        r = {linkproto::kLinkBadRequest,
             QStringLiteral("bad request: mode %1 is neither 0 (speak) nor 2 (ESP)").arg(mode)};
    }
    return r;
}

// Returns no result when the text fits; otherwise it gives the same refusal Send gives.
std::optional<SendResult> ClientCore::TooLong(const QString& text) {
    if (text.toUtf8().size() <= kMaxTextBytes) {
        return std::nullopt;
    }
    return SendResult{linkproto::kLinkTooLong,
                      QStringLiteral("text too long: at most %1 bytes").arg(kMaxTextBytes)};
}

SendResult ClientCore::UserInput(const QString& line) {
    const UserCommand c = ParseUserInput(line);
    const SendResult r = Command(c);
    // The detail of any refusal, whether for length, a bad request or the backend's, is shown as a
    // notice too.
    if (r.status != linkproto::kLinkSent) {
        emit notice(QStringLiteral("Not sent (%1).").arg(r.detail));
    }
    return r;
}

SendResult ClientCore::Command(const UserCommand& c) {
    using Kind = UserCommand::Kind;
    using LineKind = linkproto::TranscriptKind;
    // Commands answered locally return this, so UserInput emits no "Not sent" for them.
    const SendResult done{linkproto::kLinkSent, QString()};
    switch (c.kind) {
        case Kind::Nothing:
            return done;
        case Kind::Say:
            return Send(0, QString(), c.text);
        case Kind::Esp:
            return Send(2, c.target, c.text);
        case Kind::Action: {
            // Act does not go through Send, so the length limit is checked here.
            if (const auto tooLong = TooLong(c.text)) {
                return *tooLong;
            }
            const SendResult r = backend_.Act(c.text);
            if (r.status == linkproto::kLinkSent) {
                // Kept as the locale heard it: what the avatar does, without blanks around it.
                transcript_.Add({LineKind::Speech, true, backend_.OwnName(),
                                 irc::BlankControls(c.text).trimmed()});
            }
            return r;
        }
        case Kind::Nick:
            return backend_.Rename(c.target);
        case Kind::Topic:
            // Another locale's name is refused when compared with ASCII case folding. No target,
            // or this locale's name in any case, goes on.
            if (!c.target.isEmpty() &&
                !names::SameName(c.target, backend_.LocaleName(), names::CaseMapping::Ascii)) {
                return {linkproto::kLinkBadRequest,
                        QStringLiteral("this client is only in %1; /topic text sets its topic")
                            .arg(backend_.LocaleName().isEmpty() ? QStringLiteral("this locale")
                                                                 : backend_.LocaleName())};
            }
            // No text asks for the topic: it is shown as a notice and not set.
            if (c.text.isEmpty()) {
                const QString topic = backend_.Topic();
                emit notice(topic.isEmpty() ? QStringLiteral("The locale has no topic.")
                                            : QStringLiteral("The topic: %1").arg(topic));
                return done;
            }
            if (const auto tooLong = TooLong(c.text)) {
                return *tooLong;
            }
            return backend_.SetTopic(c.text);
        case Kind::Whois:
            return backend_.Whois(c.target);
        case Kind::Quit:
            if (const auto tooLong = TooLong(c.text)) {
                return *tooLong;
            }
            // The backend's answer to Quit is not used, and the quit is reported as done either
            // way.
            backend_.Quit(c.text);
            emit quitRequested();
            return done;
        case Kind::Help:
            for (const QString& help : CommandHelp()) {
                emit notice(help);
            }
            return done;
        // Neither Join nor Part reaches the backend; each only explains, with a notice.
        case Kind::Join:
            emit notice(QStringLiteral(
                "This client stays in its one locale; to be in another, start it with "
                "--channel and that channel's name."));
            return done;
        case Kind::Part:
            emit notice(QStringLiteral(
                "This client stays in its one locale; /quit leaves it and closes the client."));
            return done;
        case Kind::Unknown:
            // The unknown word is in target, with its control characters blanked before it is
            // shown.
            return {linkproto::kLinkBadRequest,
                    QStringLiteral("unknown command /%1; the commands are %2, and text to speak")
                        .arg(irc::BlankControls(c.target), CommandNames())};
        case Kind::Incomplete:
            return {linkproto::kLinkBadRequest, QStringLiteral("type %1").arg(c.text)};
    }
    // Reached only for a kind value outside the cases above.
    return done;
}

}  // namespace client
