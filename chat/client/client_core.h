// The chat client without its window: the locale it is in, the transcript it keeps, what the
// user types, and what side programs ask for through the link.
#pragma once

#include "chat/client/link_host.h"
#include "chat/client/locale_backend.h"
#include "chat/client/transcript_store.h"

#include <QObject>

namespace client {

// What the user typed: plain text speaks; "/esp Name text" and "/msg Name text" send an ESP.
struct UserCommand {
    enum class Kind { Say, Esp, Nothing, Unknown, Incomplete } kind = Kind::Nothing;
    QString target;
    QString text;
};
UserCommand ParseUserInput(const QString& line);

class ClientCore : public QObject, public LinkHost {
    Q_OBJECT
public:
    // `backend` must outlive the core.
    explicit ClientCore(LocaleBackend& backend, QObject* parent = nullptr);

    TranscriptStore& transcript() { return transcript_; }
    LocaleBackend& backend() { return backend_; }

    // The user's input line; failures are reported through `notice`.
    SendResult UserInput(const QString& line);

    QByteArray TranscriptText() const override { return transcript_.Text(); }
    QList<QByteArray> TranscriptPieces() const override { return transcript_.Take().pieces; }
    QByteArray TranscriptSession() const override { return transcript_.Session(); }
    // The longest text, in UTF-8 bytes, that the user or a side program may send at once.
    static constexpr int kMaxTextBytes = 4000;

    SendResult Send(int mode, const QString& target, const QString& text) override;

signals:
    // A line for the user that is not part of the transcript.
    void notice(const QString& text);

private:
    LocaleBackend& backend_;
    TranscriptStore transcript_;
};

}  // namespace client
