// Trusting a server's TLS certificate: the system's authorities and the host name first; a
// certificate that fails them is still taken when the user pinned its SHA-256 fingerprint (the
// way small IRC servers with self-signed certificates are trusted).
#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslError>
#include <QString>

#include <optional>

namespace irc {

// The 32 bytes of a SHA-256 fingerprint typed as 64 hex digits, with or without ':' or blanks
// between the pairs; nullopt for anything else.
std::optional<QByteArray> ParseFingerprint(const QString& text);
// "AB:CD:...", as `openssl x509 -fingerprint -sha256` shows it.
QString FingerprintText(const QByteArray& digest);
QByteArray CertificateFingerprint(const QSslCertificate& certificate);

struct TlsVerdict {
    bool accept = false;
    QString refusal;  // why not, for the user: the errors, the fingerprint and how to pin it
};
// The verdict on a certificate for which verification found `errors`.
TlsVerdict JudgeCertificate(const QList<QSslError>& errors, const QSslCertificate& peer,
                            const QList<QByteArray>& pinned);

}  // namespace irc
