#include "chatlink/transcript.h"

#include "settings/atomic_file.h"

#include <QByteArray>

namespace chatlink {

namespace {

// A line as the spool file gives it back: UTF-8 holds no lone surrogate, so each one is "?".
QString LineFromSpool(QStringView line) {
    if (line.isValidUtf16()) {
        return line.toString();
    }
    QString out;
    out.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c.isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate()) {
            out += c;
            out += line[++i];
        } else if (c.isSurrogate()) {
            out += QLatin1Char('?');
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

QStringList SplitChatLines(QStringView text) {
    QStringList lines;
    lines.reserve(text.count(u'\r') + 1);
    qsizetype begin = 0;
    for (;;) {
        const qsizetype cr = text.indexOf(u'\r', begin);
        if (cr < 0) {
            lines.append(LineFromSpool(text.mid(begin)));
            return lines;
        }
        lines.append(LineFromSpool(text.mid(begin, cr - begin)));
        begin = cr + 1;
        if (begin < text.size() && text[begin] == u'\n') {
            ++begin;
        }
    }
}

std::optional<BannerLine> FindLastBannerLine(QStringView text, QStringView marker) {
    if (marker.isEmpty()) {
        return std::nullopt;
    }
    const qsizetype at = text.lastIndexOf(marker);
    if (at < 0) {
        return std::nullopt;
    }
    BannerLine line;
    // The marker holds no CR, so the whole match lies inside one line.
    line.begin = at > 0 ? text.lastIndexOf(u'\r', at - 1) + 1 : 0;
    const qsizetype cr = text.indexOf(u'\r', at + marker.size());
    if (cr < 0) {
        line.end = text.size();
        line.nextLine = -1;
    } else {
        line.end = cr;
        line.nextLine = cr + 1;
        if (line.nextLine < text.size() && text[line.nextLine] == u'\n') {
            ++line.nextLine;
        }
    }
    return line;
}

QStringList LinesAfterLastBanner(QStringView text, QStringView marker) {
    const std::optional<BannerLine> banner = FindLastBannerLine(text, marker);
    if (!banner) {
        return SplitChatLines(text);
    }
    if (banner->nextLine < 0) {
        return {};
    }
    return SplitChatLines(text.mid(banner->nextLine));
}

bool WriteSpoolFile(const QString& path, const QString& text, QString* error) {
    QByteArray bytes = text.toUtf8();
    bytes.append("\r\n", 2);
    // A copy for the user's eyes only: replaced in one step, but not worth a flush to disk on
    // every click.
    return files::ReplaceFileAtomically(path, bytes, 0600, error,
                                        files::Durability::ProgramCrashSafe);
}

}  // namespace chatlink
