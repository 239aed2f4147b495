#include "player/chatlink/transcript_watch.h"

#include <QHash>
#include <QHashSeed>

#include <algorithm>
#include <utility>

namespace chatlink {

namespace {

// A seed of this run, so that nobody in the chat can make up lines that share a fingerprint.
size_t Seed() {
    return QHashSeed::globalSeed();
}

// `fingerprint` extended by lines `from` to before `to`, each by its UTF-8, read where it is kept.
size_t Fingerprint(const ChatLines& lines, qsizetype from, qsizetype to, size_t fingerprint) {
    const bool kept = lines.ForEachUtf8(
        from, to, [&](qsizetype, QByteArrayView line) { fingerprint = qHash(line, fingerprint); });
    for (qsizetype i = from; !kept && i < to; ++i) {
        fingerprint = qHash(QByteArrayView(lines[i].toUtf8()), fingerprint);
    }
    return fingerprint;
}

}  // namespace

FollowerWatch::FollowerWatch(const TranscriptFollower& follower, std::function<bool()> read)
    : follower_(follower), read_(std::move(read)), fingerprint_(Seed()) {}

QStringList FollowerWatch::NewLines(qsizetype most) {
    // A failed read hands over what earlier reads brought and loses nothing.
    if (read_) {
        read_();
    }
    return HeldLines(most);
}

void FollowerWatch::Cover(const ChatLines& lines, qsizetype from, qsizetype end) {
    const qsizetype last = end - 1;
    fingerprint_ = Fingerprint(lines, from, last, fingerprint_);
    lastHanded_ = lines[last];
}

QStringList FollowerWatch::HeldLines(qsizetype most) {
    if (!follower_.HasRead() || most <= 0) {
        return {};  // the follower holds no chat yet, only its placeholder
    }
    const ChatLines lines = follower_.AllLines();
    const qsizetype count = lines.size();
    qsizetype from = 0;
    if (follower_.generation() == generation_) {
        // The same text, grown by whole lines.
        from = handed_;
        if (from == count) {
            return {};
        }
    } else {
        // A text read anew: what it begins with may have been handed over already.
        bool known = false;
        if (handed_ > 0 && count >= handed_) {
            if (Fingerprint(lines, 0, handed_ - 1, Seed()) == fingerprint_) {
                const QString last = lines[handed_ - 1];
                if (last == lastHanded_) {
                    from = handed_;
                    known = true;
                } else if (last.startsWith(lastHanded_)) {
                    // A client that sends partial lines: the last line has grown. Take it again.
                    from = handed_ - 1;
                    known = true;
                }
            }
        }
        generation_ = follower_.generation();
        if (!known) {
            fingerprint_ = Seed();
            handed_ = 0;
        }
    }
    // Hands over lines [from, end); the fingerprint then covers the lines before end - 1.
    const qsizetype end = from + std::min(most, count - from);
    Cover(lines, std::max<qsizetype>(handed_ - 1, 0), end);
    handed_ = end;
    QStringList fresh;
    fresh.reserve(end - from);
    for (qsizetype i = from; i < end; ++i) {
        fresh.append(lines[i]);
    }
    return fresh;
}

}  // namespace chatlink
