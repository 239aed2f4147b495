#include "chat/irc/talk_batch.h"

#include "chat/irc/irc_text.h"

namespace irc {

void TalkBatch::AddFromServer(const QString& nick, QByteArrayView text) {
    const qsizetype from = text_.size();
    AppendCleanIncomingUtf8(text_, text);
    Added(nick, from, false);
}

void TalkBatch::AddText(const QString& nick, const QString& text) {
    Decoded(nick, text, false);
}

void TalkBatch::AddAction(const QString& nick, const QString& text) {
    Decoded(nick, text, true);
}

void TalkBatch::Decoded(const QString& nick, const QString& text, bool action) {
    const qsizetype from = text_.size();
    text_.append(BlankControls(text).toUtf8());
    Added(nick, from, action);
}

void TalkBatch::Clear() {
    lines_.clear();
    nicks_.clear();
    text_.resize(0);  // keeps its room
}

qsizetype TalkBatch::NickIndex(const QString& nick) {
    // The same string as the last, as the connection passes it on for one speaker, or equal.
    if (!nicks_.isEmpty() && ((nicks_.constLast().constData() == nick.constData() &&
                               nicks_.constLast().size() == nick.size()) ||
                              nicks_.constLast() == nick)) {
        return nicks_.size() - 1;
    }
    nicks_.append(nick);
    return nicks_.size() - 1;
}

void TalkBatch::Added(const QString& nick, qsizetype from, bool action) {
    lines_.push_back({NickIndex(nick), from, text_.size() - from, action});
}

}  // namespace irc
