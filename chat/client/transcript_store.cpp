#include "chat/client/transcript_store.h"

#include "chat/irc/irc_text.h"
#include "common/linkproto/big_pages.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace client {

namespace {

// A block of `bytes` (a multiple of kPieceBytes) in large pages, its pages made before it is
// written: in one call rather than one fault a page as lines are written into it. Where the
// system cannot, the pages come as they are written.
char* AllocateBlock(qsizetype bytes) {
#if !defined(MADV_POPULATE_WRITE)
    constexpr int MADV_POPULATE_WRITE = 23;
#endif
    void* const block = linkproto::MapBigPages(std::size_t(bytes));
    if (!block) {
        throw std::bad_alloc();
    }
    madvise(block, std::size_t(bytes), MADV_POPULATE_WRITE);
    return static_cast<char*>(block);
}

void FreeBlock(char* block, qsizetype bytes) {
    linkproto::UnmapBigPages(block, std::size_t(bytes));
}

}  // namespace

TranscriptStore::TranscriptStore(QObject* parent) : QObject(parent) {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    for (const quint32 w : words) {
        session_ += QByteArray::number(w, 16).rightJustified(8, '0');
    }
}

TranscriptStore::~TranscriptStore() {
    pieces_.clear();
    if (spare_.valid()) {
        try {
            FreeBlock(spare_.get(), kPieceBytes);
        } catch (const std::bad_alloc&) {
            // it was never made
        }
    }
    for (const Block& block : blocks_) {
        FreeBlock(block.data, block.size);
    }
}

void TranscriptStore::Spoken(const QString& name, const QString& text) {
    QString line;
    line.reserve(name.size() + 2 + text.size());
    line.append(name).append(u": ").append(text);
    Append(std::move(line));
}

void TranscriptStore::EspFrom(const QString& name, const QString& text) {
    Append(QStringLiteral("ESP from ") + name + QStringLiteral(": ") + text);
}

void TranscriptStore::EspTo(const QString& name, const QString& text) {
    Append(QStringLiteral("ESP to ") + name + QStringLiteral(": ") + text);
}

void TranscriptStore::Arrived(const QString& name) {
    Append(name + QStringLiteral(" has arrived."));
}

void TranscriptStore::Left(const QString& name) {
    Append(name + QStringLiteral(" has left."));
}

void TranscriptStore::SpokenLines(const irc::TalkBatch& lines) {
    // The lines are put together in memory the processor has at hand, then go onto the block in
    // one copy: copying many lines at once writes the block's fresh memory far faster than
    // writing it a line at a time. They fall into blocks exactly as one at a time.
    const qsizetype breakBytes = 2;
    qsizetype staged = 0;  // the bytes of staging_ in use; the array keeps its size
    qsizetype room = LastRoom();
    const auto put = [&] {
        if (staged > 0) {
            std::memcpy(blocks_.back().data + used_, staging_.constData(), std::size_t(staged));
            Written(staged);
            staged = 0;
        }
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& name = lines.Nick(i);
        const bool same =
            (name.constData() == lastName_.constData() && name.size() == lastName_.size()) ||
            name == lastName_;
        if (!same || lastNameHead_.isEmpty()) {
            lastName_ = name;
            lastNameHead_ = irc::BlankControls(name).toUtf8() + ": ";
        }
        // The batch's text is clean UTF-8 already: it goes in as it is.
        const QByteArrayView text = lines.TextUtf8(i);
        const qsizetype need = (lines_ > 0 ? breakBytes : 0) + lastNameHead_.size() + text.size();
        if (staged + need > room) {
            put();
            if (need > LastRoom()) {
                NewBlock(need);
            }
            room = LastRoom();
        }
        if (staging_.size() < staged + need) {
            staging_.resize(std::max(2 * staging_.size(), staged + need));
        }
        char* at = LineBreak(staging_.data() + staged);
        at = std::copy(lastNameHead_.cbegin(), lastNameHead_.cend(), at);
        at = std::copy(text.begin(), text.end(), at);
        staged = at - staging_.constData();
        ++lines_;
    }
    put();
    if (!lines.isEmpty()) {
        emit linesAdded(lines.size());
    }
}

void TranscriptStore::Append(QString line) {
    const QByteArray bytes = encoder_.encode(irc::BlankControls(line));
    const qsizetype need = (lines_ > 0 ? 2 : 0) + bytes.size();
    if (need > LastRoom()) {
        NewBlock(need);
    }
    char* at = LineBreak(blocks_.back().data + used_);
    std::memcpy(at, bytes.constData(), std::size_t(bytes.size()));
    Written(need);
    ++lines_;
    emit linesAdded(1);
}

char* TranscriptStore::LineBreak(char* at) const {
    if (lines_ > 0) {
        *at++ = '\r';
        *at++ = '\n';
    }
    return at;
}

qsizetype TranscriptStore::LastRoom() const {
    return blocks_.empty() ? 0 : blocks_.back().size - used_;
}

void TranscriptStore::NewBlock(qsizetype bytes) {
    const qsizetype size =
        (std::max(bytes, qsizetype(1)) + kPieceBytes - 1) / kPieceBytes * kPieceBytes;
    char* data = nullptr;
    if (size == kPieceBytes && spare_.valid()) {
        data = spare_.get();
    } else {
        data = AllocateBlock(size);
    }
    blocks_.push_back({data, size});
    // Once a chat has filled a block, the next is made on another thread meanwhile: the system's
    // making of fresh pages costs as much as writing them, and a burst fills a block every few
    // milliseconds. A quiet chat never needs one.
    if (blocks_.size() >= 2 && !spare_.valid()) {
        spare_ = std::async(std::launch::async, [] { return AllocateBlock(kPieceBytes); });
    }
    pieces_.append(QByteArray());
    used_ = 0;
}

void TranscriptStore::Written(qsizetype bytes) {
    used_ += bytes;
    size_ += bytes;
    // A view of the block up to here: the bytes a snapshot already sees never change.
    pieces_.last() = QByteArray::fromRawData(blocks_.back().data, used_);
}

QByteArray TranscriptStore::LastLines(qsizetype count) const {
    if (count <= 0) {
        return {};
    }
    // Back from the end over `count` line breaks: a line holds no LF of its own.
    qsizetype found = 0;
    for (qsizetype p = pieces_.size() - 1; p >= 0; --p) {
        const QByteArray& piece = pieces_.at(p);
        for (qsizetype lf = piece.size(); (lf = piece.lastIndexOf('\n', lf - 1)) >= 0;) {
            if (++found == count) {
                QByteArray out = piece.mid(lf + 1);
                for (qsizetype q = p + 1; q < pieces_.size(); ++q) {
                    out.append(pieces_.at(q));
                }
                return out;
            }
            if (lf == 0) {
                break;
            }
        }
    }
    return Text();  // fewer lines than asked for
}

QByteArray TranscriptStore::Text() const {
    QByteArray text;
    text.reserve(size_);
    for (const QByteArray& piece : pieces_) {
        text.append(piece);
    }
    return text;
}

}  // namespace client
