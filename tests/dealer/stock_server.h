// A stock IRC server for tests, on a free loopback port with a configuration of its own: ngircd
// (installed), or ircd-hybrid 8.2 or InspIRCd 3 unpacked from Debian's packages (installing them
// would start system services, and ircd-hybrid conflicts with ngircd). scripts/install-deps.sh
// unpacks them with `apt-get download` and `dpkg -x` under $RODIR_SERVERS (default
// /opt/rodir-servers/<package>, readable by the user nobody the servers run as under root). Their
// flood settings are the stock ones; the limits on connections from one address are raised as an
// operator would for robots and many test clients, except ircd-hybrid's reconnect throttle when
// `stockThrottle` is asked for.
//
// InspIRCd can also take TLS on its client port (ssl_gnutls) and a services server linked in
// (spanningtree) that SASL logins go to, as a network with Atheme has.
#pragma once

#include "ngircd_server.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <memory>
#include <utility>

namespace chat_test {

enum class ServerKind { kNgircd, kHybrid, kInspircd };

inline const char* KindName(ServerKind kind) {
    switch (kind) {
        case ServerKind::kNgircd:
            return "ngircd";
        case ServerKind::kHybrid:
            return "ircd-hybrid";
        case ServerKind::kInspircd:
            return "inspircd";
    }
    return "";
}

struct StockServerOptions {
    bool stockThrottle = false;  // ircd-hybrid: its reconnect throttle as shipped
    // InspIRCd: TLS on the client port with these PEM files; plain text when empty.
    QString certificateFile, keyFile, dhFile;
    // InspIRCd: the services server that links in on linkPort() with this password, and
    // that SASL logins go to; none when empty.
    QByteArray servicesName, linkPassword;
};

class StockServer {
public:
    using Options = StockServerOptions;

    explicit StockServer(ServerKind kind, Options options = {})
        : kind_(kind), options_(std::move(options)) {}
    ~StockServer() { Stop(); }

    // Where the package is unpacked.
    static QString PackageRoot(ServerKind kind) {
        QString root = qEnvironmentVariable("RODIR_SERVERS");
        if (root.isEmpty()) {
            root = QStringLiteral("/opt/rodir-servers");
        }
        return root + u'/' + QLatin1String(KindName(kind));
    }
    static QString Binary(ServerKind kind) {
        switch (kind) {
            case ServerKind::kNgircd:
                return QStringLiteral("/usr/sbin/ngircd");
            case ServerKind::kHybrid:
                return PackageRoot(kind) + QStringLiteral("/usr/sbin/ircd-hybrid");
            case ServerKind::kInspircd:
                return PackageRoot(kind) + QStringLiteral("/usr/sbin/inspircd");
        }
        return {};
    }
    // Why the server cannot run here (naming the package), or empty.
    static QString Missing(ServerKind kind) {
        // ircd-hybrid loads its modules from where it was built to find them.
        if (QFileInfo(Binary(kind)).isExecutable() &&
            (kind != ServerKind::kHybrid ||
             QFileInfo::exists(QStringLiteral("/usr/lib/ircd-hybrid/modules")))) {
            return {};
        }
        if (kind == ServerKind::kNgircd) {
            return QStringLiteral("ngircd is not installed (Debian package ngircd)");
        }
        return QStringLiteral(
                   "%1 is not unpacked in %2 (Debian package %1: scripts/install-deps.sh unpacks "
                   "it)")
            .arg(QLatin1String(KindName(kind)), PackageRoot(kind));
    }

    bool Start(QString* error) {
        if (kind_ == ServerKind::kNgircd) {
            ngircd_ = std::make_unique<NgircdServer>();
            return ngircd_->Start(error);
        }
        dir_ = std::make_unique<QTemporaryDir>();
        // The server may run as nobody: it must read and write here.
        QFile::setPermissions(dir_->path(), QFileDevice::Permissions(0x7777));
        for (int attempt = 0; attempt < 5; ++attempt) {
            port_ = FreePort();
            linkPort_ = options_.servicesName.isEmpty() ? 0 : FreePort();
            if (!WriteConfig()) {
                *error = QStringLiteral("cannot write the configuration");
                return false;
            }
            process_ = std::make_unique<QProcess>();
            process_->setProcessChannelMode(QProcess::MergedChannels);
            process_->setWorkingDirectory(dir_->path());
            QStringList args;
            if (kind_ == ServerKind::kHybrid) {
                args = {"-foreground",    "-configfile", Path("ircd.conf"), "-klinefile",
                        Path("k.db"),     "-dlinefile",  Path("d.db"),      "-xlinefile",
                        Path("x.db"),     "-resvfile",   Path("r.db"),      "-logfile",
                        Path("ircd.log"), "-pidfile",    Path("ircd.pid")};
            } else {
                args = {"--nofork", "--config=" + Path("inspircd.conf")};
            }
            if (::geteuid() == 0) {
                // Neither runs as root.
                args = QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                   Binary(kind_)} +
                       args;
                process_->start(QStringLiteral("setpriv"), args);
            } else {
                process_->start(Binary(kind_), args);
            }
            if (!process_->waitForStarted(5000)) {
                *error = process_->errorString();
                return false;
            }
            for (int i = 0; i < 100 && process_->state() == QProcess::Running; ++i) {
                QTcpSocket probe;
                probe.connectToHost(QStringLiteral("127.0.0.1"), port_);
                if (probe.waitForConnected(100)) {
                    probe.abort();
                    // ircd-hybrid throttles a connection that comes soon after this probe.
                    QThread::msleep(kind_ == ServerKind::kHybrid ? 2500 : 0);
                    return true;
                }
                QThread::msleep(100);
            }
            log_ += process_->readAll();
            Stop();
        }
        *error = QStringLiteral("%1 does not listen: %2")
                     .arg(QLatin1String(KindName(kind_)), QString::fromLocal8Bit(log_));
        return false;
    }

    void Stop() {
        ngircd_.reset();
        if (!process_) {
            return;
        }
        process_->terminate();
        if (!process_->waitForFinished(5000)) {
            process_->kill();
            process_->waitForFinished(2000);
        }
        process_.reset();
    }

    quint16 port() const { return ngircd_ ? ngircd_->port() : port_; }
    quint16 linkPort() const { return linkPort_; }
    static QByteArray Name(ServerKind kind) {
        return kind == ServerKind::kHybrid ? "hybrid.velmora.test" : "insp.velmora.test";
    }
    ServerKind kind() const { return kind_; }

private:
    QString Path(const char* name) const { return dir_->filePath(QLatin1String(name)); }

    static quint16 FreePort() {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            return 0;
        }
        return server.serverPort();
    }

    bool WriteConfig() const {
        const QByteArray port = QByteArray::number(port_);
        QByteArray text;
        QString name;
        if (kind_ == ServerKind::kHybrid) {
            name = QStringLiteral("ircd.conf");
            const QByteArray modules =
                QFile::encodeName(PackageRoot(kind_)) + "/usr/lib/ircd-hybrid/modules";
            // The stock class "users" (recvq 2,560 bytes, the flood counts of general{}), with
            // room for many clients from one address.
            text += "serverinfo { name = \"" + Name(kind_) +
                    "\"; sid = \"0HY\"; description = "
                    "\"test\"; network_name = \"velmora\"; network_description = \"test\"; hub = "
                    "no; default_max_clients = 512; max_nick_length = 15; };\n";
            text +=
                "admin { name = \"tests\"; description = \"tests\"; email = "
                "\"<nobody@velmora.test>\"; };\n";
            text +=
                "class { name = \"users\"; ping_time = 90 seconds; number_per_ip_local = 100; "
                "number_per_ip_global = 100; max_number = 200; sendq = 100 kbytes; recvq = "
                "2560 bytes; };\n";
            text += "listen { host = \"127.0.0.1\"; port = " + port + "; };\n";
            text += "auth { user = \"*@*\"; class = \"users\"; };\n";
            text +=
                "general { default_floodcount = 10; default_floodtime = 1 second; "
                "disable_auth = yes; ";
            text += options_.stockThrottle ? "throttle_count = 1; throttle_time = 2 seconds; };\n"
                                           : "throttle_time = 0 seconds; };\n";
            text +=
                "modules { path = \"" + modules + "\"; path = \"" + modules + "/autoload\"; };\n";
            text += "log { use_logging = no; };\n";
        } else {
            name = QStringLiteral("inspircd.conf");
            const QByteArray dir = QFile::encodeName(dir_->path());
            const QByteArray modules =
                QFile::encodeName(PackageRoot(kind_)) + "/usr/lib/inspircd/modules";
            text +=
                "<server name=\"" + Name(kind_) + "\" description=\"test\" network=\"velmora\">\n";
            text += "<admin name=\"tests\" nick=\"tests\" email=\"nobody@velmora.test\">\n";
            const bool tls = !options_.certificateFile.isEmpty();
            text += "<bind address=\"127.0.0.1\" port=\"" + port + "\" type=\"clients\"" +
                    (tls ? " sslprofile=\"clients\"" : "") + ">\n";
            if (tls) {
                text += "<module name=\"ssl_gnutls\">\n";
                text += "<sslprofile name=\"clients\" provider=\"gnutls\" certfile=\"" +
                        QFile::encodeName(options_.certificateFile) + "\" keyfile=\"" +
                        QFile::encodeName(options_.keyFile) + "\" dhfile=\"" +
                        QFile::encodeName(options_.dhFile) + "\" hash=\"sha256\">\n";
            }
            if (!options_.servicesName.isEmpty()) {
                const QByteArray link = QByteArray::number(linkPort_);
                text +=
                    "<module name=\"spanningtree\">\n<module name=\"services_account\">\n"
                    "<module name=\"cap\">\n<module name=\"sasl\">\n";
                text += "<bind address=\"127.0.0.1\" port=\"" + link + "\" type=\"servers\">\n";
                text += "<link name=\"" + options_.servicesName +
                        "\" ipaddr=\"127.0.0.1\" port=\"" + link +
                        "\" allowmask=\"127.0.0.1\" sendpass=\"" + options_.linkPassword +
                        "\" recvpass=\"" + options_.linkPassword + "\">\n";
                text += "<uline server=\"" + options_.servicesName + "\" silent=\"yes\">\n";
                text += "<sasl target=\"" + options_.servicesName + "\" requiressl=\"no\">\n";
            }
            // The example configuration's connect class, but localmax and globalmax (3 there).
            text +=
                "<connect name=\"main\" allow=\"*\" maxchans=\"20\" timeout=\"20\" "
                "pingfreq=\"120\" hardsendq=\"1M\" softsendq=\"8192\" recvq=\"8192\" "
                "threshold=\"10\" commandrate=\"1000\" fakelag=\"yes\" localmax=\"100\" "
                "globalmax=\"100\" useident=\"no\" limit=\"5000\" modes=\"+x\">\n";
            text += "<path moduledir=\"" + modules + "\" configdir=\"" + dir + "\" datadir=\"" +
                    dir + "\" logdir=\"" + dir + "\" runtimedir=\"" + dir + "\">\n";
            text += "<pid file=\"" + dir + "/inspircd.pid\">\n";
            text += "<dns timeout=\"1\">\n<options>\n<performance clonesonconnect=\"no\">\n";
        }
        QFile file(dir_->filePath(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(text) != text.size()) {
            return false;
        }
        file.close();
        return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }

    ServerKind kind_;
    Options options_;
    std::unique_ptr<NgircdServer> ngircd_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QProcess> process_;
    quint16 port_ = 0;
    quint16 linkPort_ = 0;
    QByteArray log_;
};

}  // namespace chat_test
