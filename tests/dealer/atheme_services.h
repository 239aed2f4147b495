// Atheme (the Debian package atheme-services, unpacked by scripts/install-deps.sh under
// $RODIR_SERVERS, default /opt/rodir-servers/atheme-services) linked to a test InspIRCd as its
// services server: NickServ to register accounts, SaslServ for SASL PLAIN logins. Its
// configuration and database are in a temporary folder of its own; it runs in the foreground, as
// nobody under root.
//
// The package's modules are loaded by absolute path, each after the modules it needs: Atheme
// looks for a module's dependencies in the folder it was built for, and finds them loaded first.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <memory>

namespace chat_test {

class AthemeServices {
public:
    static constexpr char kName[] = "services.velmora.test";

    ~AthemeServices() { Stop(); }

    static QString PackageRoot() {
        QString root = qEnvironmentVariable("RODIR_SERVERS");
        if (root.isEmpty()) {
            root = QStringLiteral("/opt/rodir-servers");
        }
        return root + QStringLiteral("/atheme-services");
    }
    static QString Binary() { return PackageRoot() + QStringLiteral("/usr/bin/atheme-services"); }
    // Why Atheme cannot run here (naming the package), or empty.
    static QString Missing() {
        if (QFileInfo(Binary()).isExecutable()) {
            return {};
        }
        return QStringLiteral(
                   "Atheme is not unpacked in %1 (Debian package atheme-services: "
                   "scripts/install-deps.sh unpacks it)")
            .arg(PackageRoot());
    }

    // Starts Atheme and waits until it has linked to the server `uplink` on `port` and synced.
    bool Start(const QByteArray& uplink, quint16 port, const QByteArray& password, QString* error) {
        if (!dir_.isValid() || !WriteConfig(uplink, port, password)) {
            *error = QStringLiteral("cannot write Atheme's configuration");
            return false;
        }
        QFile::setPermissions(dir_.path(), QFileDevice::Permissions(0x7777));
        process_ = std::make_unique<QProcess>();
        process_->setProcessChannelMode(QProcess::MergedChannels);
        process_->setWorkingDirectory(dir_.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), Libraries());
        process_->setProcessEnvironment(env);
        QStringList args{"-n",
                         "-c",
                         Path("atheme.conf"),
                         "-D",
                         dir_.path(),
                         "-l",
                         Path("atheme.log"),
                         "-p",
                         Path("atheme.pid")};
        if (::geteuid() == 0) {
            process_->start(
                QStringLiteral("setpriv"),
                QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups", Binary()} +
                    args);
        } else {
            process_->start(Binary(), args);
        }
        if (!process_->waitForStarted(5000)) {
            *error = process_->errorString();
            return false;
        }
        const QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && process_->state() == QProcess::Running) {
            process_->waitForReadyRead(100);
            log_ += process_->readAll();
            if (log_.contains("finished synching with uplink")) {
                return true;
            }
        }
        log_ += process_->readAll();
        *error = QStringLiteral("Atheme did not link to %1: %2")
                     .arg(QString::fromLatin1(uplink), QString::fromLocal8Bit(log_));
        Stop();
        return false;
    }

    void Stop() {
        if (!process_) {
            return;
        }
        process_->terminate();
        if (!process_->waitForFinished(5000)) {
            process_->kill();
            process_->waitForFinished(2000);
        }
        log_ += process_->readAll();
        process_.reset();
    }

    // What Atheme printed so far.
    QByteArray Log() {
        if (process_) {
            log_ += process_->readAll();
        }
        return log_;
    }

private:
    // The package's library folder, named after the machine's architecture.
    static QString Libraries() {
        const QDir lib(PackageRoot() + QStringLiteral("/usr/lib"));
        for (const QString& arch : lib.entryList({QStringLiteral("*-*")}, QDir::Dirs)) {
            if (QFileInfo::exists(lib.filePath(arch + QStringLiteral("/libathemecore.so.1")))) {
                return lib.filePath(arch);
            }
        }
        return lib.path();
    }
    QString Path(const char* name) const { return dir_.filePath(QLatin1String(name)); }

    bool WriteConfig(const QByteArray& uplink, quint16 port, const QByteArray& password) const {
        const QByteArray modules = QFile::encodeName(Libraries()) + "/atheme/modules/";
        QByteArray text;
        for (const char* module :
             {"transport/rfc1459", "protocol/base36uid", "backend/corestorage", "protocol/inspircd",
              "backend/opensex", "crypto/pbkdf2v2", "nickserv/main", "nickserv/register",
              "saslserv/main", "saslserv/plain"}) {
            text += "loadmodule \"" + modules + module + "\";\n";
        }
        text += QByteArray("serverinfo { name = \"") + kName +
                "\"; desc = \"services\"; numeric = \"00A\"; recontime = 1; netname = "
                "\"velmora\"; hidehostsuffix = \"users.velmora.test\"; adminname = \"tests\"; "
                "adminemail = \"nobody@velmora.test\"; registeremail = \"nobody@velmora.test\"; "
                "auth = none; casemapping = rfc1459; };\n";
        text += "uplink \"" + uplink +
                "\" { host = \"127.0.0.1\"; port = " + QByteArray::number(port) +
                "; password = \"" + password + "\"; };\n";
        text +=
            "nickserv { nick = \"NickServ\"; user = \"NickServ\"; host = "
            "\"services.velmora.test\"; "
            "real = \"Nickname Services\"; };\n";
        text +=
            "saslserv { nick = \"SaslServ\"; user = \"SaslServ\"; host = "
            "\"services.velmora.test\"; "
            "real = \"SASL Authentication Agent\"; };\n";
        text += "general { commit_interval = 1; };\n";
        QFile file(Path("atheme.conf"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(text) != text.size()) {
            return false;
        }
        file.close();
        return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }

    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    QByteArray log_;
};

}  // namespace chat_test
