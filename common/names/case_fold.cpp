/*
 * Maps CASEMAPPING names onto CaseMapping and compares or folds names one UTF-16 unit at a time
 * through FoldCase.
 */
#include "common/names/case_fold.h"

namespace names {

std::optional<CaseMapping> CaseMappingNamed(const QByteArray& name) {
    // Lowered first, so any letter case of the announced value matches.
    const QByteArray n = name.toLower();
    if (n == "ascii") {
        return CaseMapping::Ascii;
    }
    if (n == "rfc1459") {
        return CaseMapping::Rfc1459;
    }
    if (n == "strict-rfc1459") {
        return CaseMapping::StrictRfc1459;
    }
    return std::nullopt;
}

QString Folded(QStringView text, CaseMapping mapping) {
    QString out = text.toString();
    for (QChar& c : out) {
        c = QChar(FoldCase(c.unicode(), mapping));
    }
    return out;
}

bool SameName(QStringView a, QStringView b, CaseMapping mapping) {
    // FoldCase maps each unit to exactly one unit, so names of different lengths can never match.
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i].unicode(), mapping) != FoldCase(b[i].unicode(), mapping)) {
            return false;
        }
    }
    return true;
}

}  // namespace names
