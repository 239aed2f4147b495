/*
 * Gives text as it is sent: each Other_Control character becomes a space, and everything else is
 * kept.
 */
#include "client/locale_backend.h"

namespace velmora {

QString LocaleBackend::SentForm(const QString& text) const {
    QString out = text;
    for (QChar& c : out) {
        if (c.category() == QChar::Other_Control) {
            c = QLatin1Char(' ');
        }
    }
    return out;
}

}  // namespace velmora
