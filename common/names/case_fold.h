// The letter case of chat names (nicks and channel names) as IRC compares them.
//
// A server announces how it folds case (CASEMAPPING in its 005 reply): ASCII letters only, or
// RFC 1459, where []\~ are also the capitals of {}|^ (the default of servers that announce
// nothing), or strict RFC 1459, the same without ~ and ^. A program that cannot know the
// server's mapping compares names with ASCII folding only: two names that are the same under
// ASCII folding are the same under every mapping, so no name ever passes for another.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace names {

enum class CaseMapping { Ascii, Rfc1459, StrictRfc1459 };

// The mapping of a CASEMAPPING value (any letter case); nullopt for one we do not know.
std::optional<CaseMapping> CaseMappingNamed(const QByteArray& name);

// The lower case of one UTF-16 unit under `mapping`; anything but the mapping's capitals stays.
constexpr char16_t FoldCase(char16_t c, CaseMapping mapping) {
    if (c >= u'A' && c <= u'Z') {
        return static_cast<char16_t>(c + (u'a' - u'A'));
    }
    if (mapping == CaseMapping::Ascii) {
        return c;
    }
    switch (c) {
        case u'[':
            return u'{';
        case u']':
            return u'}';
        case u'\\':
            return u'|';
        case u'~':
            return mapping == CaseMapping::Rfc1459 ? u'^' : c;
        default:
            return c;
    }
}

// `text` with every unit folded.
QString Folded(QStringView text, CaseMapping mapping);
// Whether `a` and `b` are one name under `mapping`: equal once folded.
bool SameName(QStringView a, QStringView b, CaseMapping mapping);

}  // namespace names
