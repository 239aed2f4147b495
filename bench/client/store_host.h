// A chat client's end of the link with nothing but a transcript store behind it: answers share
// the store's pieces, as the real client's do.
#pragma once

#include "client/link_host.h"
#include "client/transcript_store.h"

class StoreHost : public velmora::LinkHost {
public:
    explicit StoreHost(velmora::TranscriptStore& store) : store_(store) {}
    QByteArray TranscriptText() const override { return store_.Text(); }
    QList<QByteArray> TranscriptPieces() const override { return store_.Take().pieces; }
    QByteArray TranscriptSession() const override { return store_.Session(); }
    velmora::SendResult Send(int, const QString&, const QString&) override { return {}; }

private:
    velmora::TranscriptStore& store_;
};
