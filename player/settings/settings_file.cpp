#include "player/settings/settings_file.h"

#include "common/userfiles/user_files.h"
#include "player/settings/atomic_file.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cmath>
#include <limits>

namespace settings {

QString WindowsDirectory() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) {
        dir.chop(1);
    }
    return dir;
}

QString WithTrailingSeparator(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

namespace {

// Reads the file's items one after another: blanks in front are skipped; an item ends at a
// comma or at the end of its line (CR LF, a lone CR or a lone LF); an item that begins with a
// double quote runs to the next double quote.
class ItemReader {
public:
    explicit ItemReader(const QByteArray& bytes) : s_(bytes) {}

    // False when the file ends before the item.
    bool Next(QByteArray* item) {
        while (pos_ < s_.size() && s_[pos_] == ' ') {
            ++pos_;
        }
        if (pos_ >= s_.size()) {
            return false;
        }
        if (s_[pos_] == '"') {
            const qsizetype close = s_.indexOf('"', pos_ + 1);
            const qsizetype end = close < 0 ? s_.size() : close;
            *item = s_.mid(pos_ + 1, end - pos_ - 1);
            pos_ = end + 1;
            // Whatever follows the closing quote up to the delimiter is not part of the item.
            while (pos_ < s_.size() && !IsDelimiter(s_[pos_])) {
                ++pos_;
            }
        } else {
            const qsizetype start = pos_;
            while (pos_ < s_.size() && !IsDelimiter(s_[pos_])) {
                ++pos_;
            }
            *item = s_.mid(start, pos_ - start);
        }
        SkipDelimiter();
        return true;
    }

private:
    static bool IsDelimiter(char c) { return c == ',' || c == '\r' || c == '\n'; }

    void SkipDelimiter() {
        if (pos_ >= s_.size()) {
            return;
        }
        if (s_[pos_] == '\r' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '\n') {
            pos_ += 2;
        } else {
            ++pos_;
        }
    }

    const QByteArray& s_;
    qsizetype pos_ = 0;
};

// A number item: the whole item, blanks at both ends aside, must be a decimal number.
std::optional<double> ToNumber(const QByteArray& item) {
    const QByteArray t = item.trimmed();
    if (t.isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

// A 16-bit signed integer, rounded half to even; nothing when out of range.
std::optional<std::int16_t> ToInt16(const QByteArray& item) {
    const std::optional<double> v = ToNumber(item);
    if (!v) {
        return std::nullopt;
    }
    const double r = std::nearbyint(*v);  // default rounding mode: half to even
    if (r < std::numeric_limits<std::int16_t>::min() ||
        r > std::numeric_limits<std::int16_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(r);
}

}  // namespace

SettingsRead ParseSettings(const QByteArray& bytes) {
    SettingsRead out;
    ItemReader reader(bytes);
    QByteArray item;
    if (!reader.Next(&item) || item.trimmed() != kSettingsHeader) {
        return out;
    }
    QByteArray topItem;
    QByteArray leftItem;
    if (!reader.Next(&topItem) || !reader.Next(&leftItem)) {
        return out;
    }
    const auto top = ToInt16(topItem);
    const auto left = ToInt16(leftItem);
    if (!top || !left) {
        return out;
    }
    out.position = SettingsRead::Position{*top, *left};

    // An empty item leaves a reserved setting absent; absent counts as 0 in the range tests.
    if (!reader.Next(&item)) {
        return out;
    }
    std::optional<double> r1;
    if (!item.trimmed().isEmpty()) {
        r1 = ToNumber(item);
        if (!r1) {
            return out;
        }
    }
    const double v1 = r1.value_or(0.0);
    if (v1 < 1) {
        r1 = 1;
    } else if (v1 > 5) {
        r1 = 5;
    }
    out.reserved1 = r1;

    if (!reader.Next(&item)) {
        return out;
    }
    std::optional<double> r2;
    if (!item.trimmed().isEmpty()) {
        r2 = ToNumber(item);
        if (!r2) {
            return out;
        }
        if (*r2 < 0) {
            r2 = 0;
        } else if (*r2 > 30) {
            r2 = 30;
        }
    }
    out.reserved2 = r2;
    return out;
}

SettingsRead ReadSettingsFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return ParseSettings(f.readAll());
}

QByteArray FormatNumber(double value) {
    QByteArray digits = QByteArray::number(std::fabs(value), 'g', 15);
    return (value < 0 ? QByteArray("-") : QByteArray(" ")) + digits + ' ';
}

QByteArray FormatSettings(int top, int left, std::optional<double> reserved1,
                          std::optional<double> reserved2) {
    QByteArray out;
    out += kSettingsHeader;
    out += "\r\n";
    out += FormatNumber(top) + "\r\n";
    out += FormatNumber(left) + "\r\n";
    out += (reserved1 ? FormatNumber(*reserved1) : QByteArray()) + "\r\n";
    out += (reserved2 ? FormatNumber(*reserved2) : QByteArray()) + "\r\n";
    return out;
}

bool WriteSettingsFile(const QString& path, int top, int left, std::optional<double> reserved1,
                       std::optional<double> reserved2) {
    if (!userfiles::MakeUserFolder(QFileInfo(path).absolutePath())) {
        return false;
    }
    return settings::ReplaceFileAtomically(path, FormatSettings(top, left, reserved1, reserved2),
                                           0600);
}

}  // namespace settings
