// A chat link double: records every call and plays back a transcript that the test sets or
// grows line by line, and the statuses that the test scripts for sends.
#pragma once

#include "player/chatlink/chat_link.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

namespace testing_support {

struct LinkCall {
    QString operation;  // "InitLink", "LinkRegister", ..., "KillLink"
    QString title;
    int mode = -1;
    QString target;
    QString text;

    bool operator==(const LinkCall&) const = default;
};

// A sent message as the tests look at it.
struct Sent {
    int mode;
    QString target;
    QString text;

    bool operator==(const Sent&) const = default;
};

class ScriptedChatLink : public chatlink::ChatLink {
public:
    int InitLink(const QString& title, chatlink::LinkCallbacks callbacks) override {
        callbacks_ = std::move(callbacks);
        calls.push_back(Named(QStringLiteral("InitLink"), title));
        return 1;
    }
    int LinkRegister(const QString& title) override {
        calls.push_back(Named(QStringLiteral("LinkRegister"), title));
        return 1;
    }
    int LinkGetAllText(const QString& title) override {
        calls.push_back(Named(QStringLiteral("LinkGetAllText"), title));
        if (deliverText && callbacks_.onAllText) {
            callbacks_.onAllText(transcript);
        }
        return allTextStatus;
    }
    int LinkCommunicate(const QString& title, int mode, const QString& target,
                        const QString& text) override {
        calls.push_back({QStringLiteral("LinkCommunicate"), title, mode, target, text});
        QString status = QStringLiteral("0 sent");
        if (!statuses.empty()) {
            status = statuses.front();
            statuses.pop_front();
        }
        if (status.startsWith(QLatin1String("0"))) {
            sent.push_back({mode, target, text});
        }
        if (callbacks_.onLinkStatus) {
            callbacks_.onLinkStatus(status);
        }
        return status.toInt();
    }
    int LinkUnregister(const QString& title) override {
        calls.push_back(Named(QStringLiteral("LinkUnregister"), title));
        return 1;
    }
    int KillLink() override {
        calls.push_back(Named(QStringLiteral("KillLink"), QString()));
        return 1;
    }
    // With answerNewText, answered as a sound chat client does: what came after the bytes held
    // of this session's transcript, or the whole text. Without it, as a client that has no such
    // read: the program then reads the whole text with LinkGetAllText.
    int LinkGetNewText(const QString& title, const QByteArray& asked, qint64 held,
                       chatlink::NewText* out) override {
        if (!answerNewText) {
            return ChatLink::LinkGetNewText(title, asked, held, out);
        }
        calls.push_back(Named(QStringLiteral("LinkGetNewText"), title));
        const QByteArray bytes = transcript.toUtf8();
        out->session = session;
        out->from = asked == session && held > 0 && held <= bytes.size() ? held : 0;
        out->bytes = bytes.size() - out->from;
        out->text = bytes.sliced(out->from);
        return linkproto::kLinkSent;
    }

    // Adds a line to the transcript: lines are joined with CR LF, none after the last.
    void AddLine(const QString& line) {
        if (!transcript.isEmpty() || hasLines_) {
            transcript += QStringLiteral("\r\n");
        }
        transcript += line;
        hasLines_ = true;
    }

    // The messages sent since the last TakeSent(), and forget them.
    std::vector<Sent> TakeSent() {
        std::vector<Sent> out;
        out.swap(sent);
        return out;
    }

    QStringList Operations() const {
        QStringList out;
        for (const auto& c : calls) {
            out << c.operation;
        }
        return out;
    }

    QString transcript;
    bool deliverText = true;
    bool answerNewText = false;
    QByteArray session = "scripted";  // another name: the client was started anew
    int allTextStatus = 1;  // what LinkGetAllText returns (7: no client, with deliverText off)
    std::deque<QString> statuses;  // next statuses of LinkCommunicate; "0 sent" when empty
    std::vector<LinkCall> calls;
    std::vector<Sent> sent;

private:
    static LinkCall Named(const QString& operation, const QString& title) {
        LinkCall c;
        c.operation = operation;
        c.title = title;
        return c;
    }

    chatlink::LinkCallbacks callbacks_;
    bool hasLines_ = false;
};

}  // namespace testing_support
