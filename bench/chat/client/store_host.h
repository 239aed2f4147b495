// A chat client's end of the link with nothing but a transcript store behind it: answers share
// the store's pieces, as the real client's do.
#pragma once

#include "chat/client/link_host.h"
#include "chat/client/transcript_store.h"

class StoreHost : public client::LinkHost {
public:
    explicit StoreHost(client::TranscriptStore& store) : store_(store) {}
    QByteArray TranscriptText() const override { return store_.Text(); }
    QList<QByteArray> TranscriptPieces() const override { return store_.Take().pieces; }
    QByteArray TranscriptSession() const override { return store_.Session(); }
    client::SendResult Send(int, const QString&, const QString&) override { return {}; }

private:
    client::TranscriptStore& store_;
};
