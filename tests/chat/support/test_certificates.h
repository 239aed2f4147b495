// Certificates for TLS tests, made with the openssl command when a test starts: a certificate
// authority of the test's own and a server certificate it signed for "localhost" (no IP
// address, so connecting to 127.0.0.1 is a wrong host), with its key and the Diffie-Hellman
// parameters ngircd wants. The folder and files are readable by everyone, as ngircd started by
// root reads them as user nobody.
#pragma once

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace chat_test {

class TestCertificates {
public:
    // False, with `error` saying why, when openssl is missing or fails.
    bool Make(QString* error) {
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) {
            *error = QStringLiteral("the openssl command is not installed");
            return false;
        }
        if (!dir_.isValid()) {
            *error = QStringLiteral("no temporary folder");
            return false;
        }
        QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                               QFileDevice::ExeOther);
        QFile ext(Path("server.ext"));
        if (!ext.open(QIODevice::WriteOnly) ||
            ext.write("subjectAltName = DNS:localhost\nbasicConstraints = CA:FALSE\n"
                      "extendedKeyUsage = serverAuth\n") < 0) {
            *error = QStringLiteral("cannot write the certificate's extensions");
            return false;
        }
        ext.close();
        const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        const bool made = Run(QStringList{"req", "-x509"} + ec +
                                  QStringList{"-keyout", Path("ca.key"), "-out", Path("ca.pem"),
                                              "-days", "2", "-subj", "/CN=Velmora Test CA"},
                              error) &&
                          Run(QStringList{"req"} + ec +
                                  QStringList{"-keyout", Path("server.key"), "-out",
                                              Path("server.csr"), "-subj", "/CN=localhost"},
                              error) &&
                          Run({"x509", "-req", "-in", Path("server.csr"), "-CA", Path("ca.pem"),
                               "-CAkey", Path("ca.key"), "-CAcreateserial", "-out",
                               Path("server.pem"), "-days", "2", "-extfile", Path("server.ext")},
                              error) &&
                          Run({"genpkey", "-genparam", "-algorithm", "DH", "-pkeyopt",
                               "group:ffdhe2048", "-out", Path("dh.pem")},
                              error);
        if (!made) {
            return false;
        }
        for (const char* name : {"server.pem", "server.key", "dh.pem", "ca.pem"}) {
            QFile::setPermissions(Path(name), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadOther);
        }
        return true;
    }

    QString CertificateFile() const { return Path("server.pem"); }
    QString KeyFile() const { return Path("server.key"); }
    QString DhFile() const { return Path("dh.pem"); }
    QList<QSslCertificate> Authority() const { return QSslCertificate::fromPath(Path("ca.pem")); }
    // The server certificate's SHA-256 digest.
    QByteArray Fingerprint() const {
        const QList<QSslCertificate> chain = QSslCertificate::fromPath(CertificateFile());
        return chain.isEmpty() ? QByteArray() : chain.first().digest(QCryptographicHash::Sha256);
    }

private:
    QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

    bool Run(const QStringList& arguments, QString* error) {
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(QStringLiteral("openssl"), arguments);
        if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
            openssl.exitCode() != 0) {
            *error = QStringLiteral("openssl %1 failed: %2")
                         .arg(arguments.first(), QString::fromLocal8Bit(openssl.readAll()));
            return false;
        }
        return true;
    }

    QTemporaryDir dir_;
};

}  // namespace chat_test
