#include "chat/irc/tls_trust.h"

#include <QCryptographicHash>
#include <QStringList>

namespace irc {

std::optional<QByteArray> ParseFingerprint(const QString& text) {
    QByteArray hex;
    for (const QChar c : text.trimmed()) {
        if (c == u':' || c == u' ') {
            continue;
        }
        if (!isxdigit(c.toLatin1()) || c.unicode() > 0x7f) {
            return std::nullopt;
        }
        hex.append(c.toLatin1());
    }
    if (hex.size() != 64) {
        return std::nullopt;
    }
    return QByteArray::fromHex(hex);
}

QString FingerprintText(const QByteArray& digest) {
    return QString::fromLatin1(digest.toHex(':').toUpper());
}

QByteArray CertificateFingerprint(const QSslCertificate& certificate) {
    return certificate.digest(QCryptographicHash::Sha256);
}

TlsVerdict JudgeCertificate(const QList<QSslError>& errors, const QSslCertificate& peer,
                            const QList<QByteArray>& pinned) {
    if (errors.isEmpty()) {
        return {true, {}};
    }
    if (!peer.isNull() && pinned.contains(CertificateFingerprint(peer))) {
        return {true, {}};
    }
    QStringList reasons;
    for (const QSslError& e : errors) {
        if (!reasons.contains(e.errorString())) {
            reasons.append(e.errorString());
        }
    }
    QString text = QStringLiteral("The server's certificate was refused: %1.")
                       .arg(reasons.join(QStringLiteral("; ")));
    if (!peer.isNull()) {
        const QString fingerprint = FingerprintText(CertificateFingerprint(peer));
        text += QStringLiteral(
                    " Its SHA-256 fingerprint is %1; if you know it to be your server's, start "
                    "again with --accept-certificate %1.")
                    .arg(fingerprint);
    }
    return {false, text};
}

}  // namespace irc
