// The chat client without its window: the locale it is in, the transcript it keeps, what the
// user types, and what side programs ask for through the link.
#pragma once

#include "chat/client/link_host.h"
#include "chat/client/locale_backend.h"
#include "chat/client/transcript_store.h"
#include "chat/client/user_command.h"

#include <QObject>

#include <optional>

namespace client {

class ClientCore : public QObject, public LinkHost {
    Q_OBJECT
public:
    // `backend` must outlive the core.
    explicit ClientCore(LocaleBackend& backend, QObject* parent = nullptr);

    TranscriptStore& transcript() { return transcript_; }
    LocaleBackend& backend() { return backend_; }

    // The user's input line (see user_command.h); failures, and what commands answer at once,
    // are reported through `notice`. Success (status kLinkSent) means the line is done with.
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
    // The user typed /quit: the locale is being left; the program closes once the backend says
    // quitDone.
    void quitRequested();

private:
    // What a command does; the outcome as UserInput returns it.
    SendResult Command(const UserCommand& c);
    // The user's text for a command: refused when longer than kMaxTextBytes.
    static std::optional<SendResult> TooLong(const QString& text);

    LocaleBackend& backend_;
    TranscriptStore transcript_;
};

}  // namespace client
