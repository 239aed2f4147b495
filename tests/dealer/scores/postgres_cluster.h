// A private PostgreSQL for the score store's tests: initdb and pg_ctl from Debian's postgresql
// package, in a temporary folder, on a free loopback port and a unix socket in that folder.
// PostgreSQL refuses to run as root, so a suite run as root runs it as user nobody (runuser).
//
// The role "scores" logs in over TCP with a password (scram-sha-256), as a dealer would. One
// cluster serves a whole test binary (Shared); each test takes a fresh database of its own.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

#include <pwd.h>
#include <unistd.h>

#include <memory>

namespace scores_test {

// Runs a throwaway PostgreSQL server for tests. Shared makes the single instance on first call.
// Init finds the server programs (RODIR_POSTGRES_BIN, or the highest-numbered version folder under
// /usr/lib/postgresql that holds initdb), checks the Qt driver, writes the password file and runs
// initdb. Start then launches the server with pg_ctl. Each outside program goes through Run, which
// wraps it in runuser when the process is root. NewDatabase hands out a new database per test.
// Stop, reached from EndShared or the destructor, shuts the server down. Data, log and socket all
// live in the temporary folder the object owns.
class PostgresCluster {
public:
    static constexpr char kUser[] = "scores";
    static constexpr char kPassword[] = "kept-in-a-file";

    // The binary's cluster, started on first use; nullptr, with *why set, where it cannot run.
    static PostgresCluster* Shared(QString* why) {
        // Function-local statics allow one attempt per process. A failed Init or Start is kept in
        // failure and returned to every later caller, never retried.
        static std::unique_ptr<PostgresCluster> cluster;
        static QString failure;
        static bool tried = false;
        if (!tried) {
            tried = true;
            auto c = std::unique_ptr<PostgresCluster>(new PostgresCluster);
            // Start only runs once Init has succeeded. A cluster that fails is dropped here, and
            // its temporary folder with it.
            if (c->Init(&failure) && c->Start(&failure)) {
                cluster = std::move(c);
            }
        }
        *why = failure;
        return cluster.get();
    }
    // Ends the shared cluster (from a test environment's TearDown, before the statics go).
    static void EndShared() {
        QString ignored;
        if (PostgresCluster* c = Shared(&ignored)) {
            c->Stop();
        }
    }

    // Stop returns at once when nothing runs, so calling it after EndShared is harmless.
    ~PostgresCluster() { Stop(); }

    quint16 port() const { return port_; }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    QString socketFolder() const { return dir_.path(); }

    bool Start(QString* why) {
        if (running_) {
            return true;
        }
        // Another program may take the port between the look and the start: try a few.
        for (int attempt = 0; attempt < 3; ++attempt) {
            // The first attempt keeps a port already chosen. Each retry picks a new one, since a
            // failed start may mean the port was taken.
            if (port_ == 0 || attempt > 0) {
                port_ = FreePort();
            }
            // -k puts the unix socket in the temporary folder, and the server listens on loopback
            // only. fsync and full_page_writes are off because the data need not survive a crash.
            const QString options = QStringLiteral(
                                        "-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off "
                                        "-c full_page_writes=off -c max_connections=40")
                                        .arg(port_)
                                        .arg(dir_.path());
            // -w with -t 30 makes pg_ctl wait until the server accepts connections, so success
            // means it is ready for NewDatabase.
            if (Run(QStringLiteral("pg_ctl"),
                    {"-D", data(), "-l", dir_.filePath("server.log"), "-w", "-t", "30", "-o",
                     options, "start"},
                    why)) {
                running_ = true;
                return true;
            }
        }
        // After three failed attempts, the last 2000 bytes of the server log are added to pg_ctl's
        // own output in why.
        QFile log(dir_.filePath("server.log"));
        if (log.open(QIODevice::ReadOnly)) {
            *why += QStringLiteral("\n") + QString::fromLocal8Bit(log.readAll().right(2000));
        }
        return false;
    }

    bool Stop() {
        if (!running_) {
            return true;
        }
        QString ignored;
        // running_ stays true when pg_ctl stop fails, so a later Stop or the destructor tries
        // again.
        running_ =
            !Run(QStringLiteral("pg_ctl"), {"-D", data(), "-m", "fast", "-w", "stop"}, &ignored);
        return !running_;
    }

    // A new, empty database owned by the role "scores"; its name, or empty with *why set.
    QString NewDatabase(QString* why) {
        // Names run t1, t2, … per cluster, so each call gets an unused one. Being only "t" and
        // digits, they need no quoting in CREATE DATABASE.
        const QString name = QStringLiteral("t%1").arg(++databases_);
        // A named connection keeps the admin link apart from any connection the code under test
        // opens. It is removed on both paths so the next call can add it again.
        const QString connection = QStringLiteral("cluster-admin");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
            db.setHostName(host());
            db.setPort(port_);
            db.setUserName(QString::fromLatin1(kUser));
            db.setPassword(QString::fromLatin1(kPassword));
            // The connection goes over TCP with the password, as role scores, to the maintenance
            // database "postgres". initdb -U made scores the superuser, so it may create
            // databases.
            db.setDatabaseName(QStringLiteral("postgres"));
            QSqlQuery q(db);
            if (!db.open() || !q.exec(QStringLiteral("CREATE DATABASE %1").arg(name))) {
                *why = db.lastError().isValid() ? db.lastError().text() : q.lastError().text();
                db.close();
                // The query is cleared before the connection is removed, for the same reason as
                // the scope above.
                q = QSqlQuery();
                QSqlDatabase::removeDatabase(connection);
                return {};
            }
            q = QSqlQuery();
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
        return name;
    }

private:
    PostgresCluster() = default;

    QString data() const { return dir_.filePath(QStringLiteral("data")); }

    bool Init(QString* why) {
        bin_ = qEnvironmentVariable("RODIR_POSTGRES_BIN");
        if (bin_.isEmpty()) {
            const QDir versions(QStringLiteral("/usr/lib/postgresql"));
            QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            // Version folders are sorted as numbers, highest first, so 16 comes before 9 where a
            // text sort would put 9 first.
            std::sort(found.begin(), found.end(),
                      [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
            for (const QString& v : found) {
                if (QFile::exists(versions.filePath(v + QStringLiteral("/bin/initdb")))) {
                    bin_ = versions.filePath(v + QStringLiteral("/bin"));
                    break;
                }
            }
        }
        // A found folder must also hold pg_ctl, since Start needs it as well as initdb.
        if (bin_.isEmpty() || !QFile::exists(bin_ + QStringLiteral("/pg_ctl"))) {
            *why = QStringLiteral("PostgreSQL's server programs are missing (Debian: postgresql)");
            return false;
        }
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
            *why = QStringLiteral("Qt's PostgreSQL driver is missing (Debian: libqt6sql6-psql)");
            return false;
        }
        if (!dir_.isValid()) {
            *why = QStringLiteral("no temporary folder");
            return false;
        }
        QFile pw(dir_.filePath(QStringLiteral("password")));
        // initdb reads the superuser's password from this file through --pwfile.
        if (!pw.open(QIODevice::WriteOnly) || pw.write(kPassword) < 0) {
            *why = QStringLiteral("cannot write the password file");
            return false;
        }
        pw.close();
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            if (!nobody) {
                *why = QStringLiteral("running as root, and there is no user nobody to run as");
                return false;
            }
            runAs_ = QStringLiteral("nobody");
            // The folder and the password file go to nobody so the server, run as nobody, can
            // create its data folder and read the password.
            for (const QString& path : {dir_.path(), pw.fileName()}) {
                if (chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid) !=
                    0) {
                    *why = QStringLiteral("cannot give %1 to nobody").arg(path);
                    return false;
                }
            }
        }
        // Local socket logins are trusted, while TCP logins need the scram-sha-256 password. The C
        // locale and UTF8 keep sorting and encoding the same on every machine.
        return Run(QStringLiteral("initdb"),
                   {"-D", data(), "-U", QString::fromLatin1(kUser), "--auth-local=trust",
                    "--auth-host=scram-sha-256", "--pwfile", pw.fileName(), "-E", "UTF8",
                    "--locale=C", "--no-sync", "--no-instructions"},
                   why);
    }

    bool Run(const QString& program, const QStringList& arguments, QString* why) {
        QProcess p;
        // Merged channels let the failure message show stderr and stdout together.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setWorkingDirectory(dir_.path());
        const QString path = bin_ + QLatin1Char('/') + program;
        if (runAs_.isEmpty()) {
            p.start(path, arguments);
        } else {
            p.start(QStringLiteral("runuser"), QStringList{"-u", runAs_, "--", path} + arguments);
        }
        // A run that takes longer than 60 s, crashes or exits non-zero counts as failed, with its
        // output in why.
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0) {
            *why =
                QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(p.readAll()));
            return false;
        }
        return true;
    }

    // Listening on port 0 lets the system pick a free port. The probe closes when it goes out of
    // scope, which frees the port for the server. Another program may take it in between, which is
    // why Start retries. If listen fails, the result is 0.
    static quint16 FreePort() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    // Everything the cluster writes lives here, and the folder is deleted with the object.
    QTemporaryDir dir_;
    QString bin_;
    QString runAs_;
    quint16 port_ = 0;
    bool running_ = false;
    // Counts the databases handed out, for their names.
    int databases_ = 0;
};

}  // namespace scores_test
