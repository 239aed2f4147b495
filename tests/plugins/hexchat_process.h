// HexChat, a GTK program, for end-to-end tests: on an X server of the test's own (Xvfb on the
// first free display), with a scratch config folder that connects to the test's IRC server,
// joins #velmora and loads the plugin from its addons folder with #velmora already chosen.
#pragma once

#include "e2e_support.h"

#include <QDir>
#include <QStandardPaths>

#include <unistd.h>

namespace e2e {

// What this machine lacks to run HexChat in a test, or nothing.
inline QString HexchatMissing() {
    QStringList missing;
    for (const char* program : {"hexchat", "Xvfb"}) {
        if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty()) {
            missing << QLatin1String(program);
        }
    }
    // Started by root, HexChat first waits for its warning about it to be dismissed by a key.
    if (getuid() == 0 && QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        missing << QStringLiteral("xdotool (to dismiss HexChat's warning to root)");
    }
    return missing.join(QStringLiteral(", "));
}

// Xvfb on the first free display, which it names on its standard output; on the display
// RODIR_TEST_DISPLAY names (":97") instead where several people share a machine.
class XServer {
public:
    XServer() {
        QStringList arguments{QStringLiteral("-displayfd"),  QStringLiteral("1"),
                              QStringLiteral("-screen"),     QStringLiteral("0"),
                              QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")};
        if (const QString chosen = qEnvironmentVariable("RODIR_TEST_DISPLAY"); !chosen.isEmpty()) {
            arguments.prepend(chosen);
        }
        process_.start(QStringLiteral("Xvfb"), arguments);
        while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
        }
        if (process_.canReadLine()) {
            display_ = QStringLiteral(":") + QString::fromLatin1(process_.readLine()).trimmed();
        }
    }
    ~XServer() { StopProcess(process_); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N", or empty when Xvfb did not start.
    const QString& display() const { return display_; }

private:
    QProcess process_;
    QString display_;
};

// HexChat serving the link at `socketPath`, as `nick` on the server at 127.0.0.1:`port`, with
// its config folder `folder`, shown on `display`.
class HexchatProcess : public LinkReader {
public:
    HexchatProcess(const QString& socketPath, const QString& folder, quint16 port,
                   const QString& nick, const QString& display)
        : LinkReader(socketPath), display_(display) {
        QDir().mkpath(folder + QStringLiteral("/addons"));
        Write(folder + QStringLiteral("/hexchat.conf"),
              QStringLiteral("version = 2.16.1\nirc_nick1 = %1\nirc_nick2 = %1_\nirc_nick3 = %1__\n"
                             "irc_user_name = %2\nirc_real_name = %1\ngui_slist_skip = 1\n"
                             "gui_join_dialog = 0\ngui_tray = 0\n")
                  .arg(nick, nick.toLower()));
        // One network, connected at start (flags: cycle through its servers, auto-connect).
        Write(folder + QStringLiteral("/servlist.conf"),
              QStringLiteral("v=2.16.1\n\nN=test\nI=%1\ni=%1_\nJ=#velmora\nF=9\nD=0\n"
                             "S=127.0.0.1/%2\n")
                  .arg(nick)
                  .arg(port));
        // The channel as /velmora channel #velmora leaves it in the plugin's preferences.
        Write(folder + QStringLiteral("/addon_velmora.conf"),
              QStringLiteral("channel = #velmora\n"));
        QFile::link(QStringLiteral(VELMORA_HEXCHAT_PLUGIN),
                    folder + QStringLiteral("/addons/velmora.so"));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
        env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));  // no accessibility bus
        env.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), folder + QStringLiteral("/cache"));
        env.insert(QStringLiteral("VELMORA_LINK_SOCKET"), socketPath);
        process_.setProcessEnvironment(env);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(folder + QStringLiteral("/stderr.log"));
        process_.start(QStringLiteral("hexchat"), {QStringLiteral("--cfgdir"), folder});
        if (getuid() == 0) {
            DismissRootWarning();
        }
    }
    ~HexchatProcess() override { StopProcess(process_); }

    QProcess& process() { return process_; }

private:
    static void Write(const QString& path, const QString& text) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(text.toUtf8());
        }
    }

    // The warning is HexChat's first window; Return on it lets HexChat go on.
    void DismissRootWarning() {
        QProcess xdotool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        xdotool.setProcessEnvironment(env);
        xdotool.start(
            QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
             QStringLiteral("--class"), QStringLiteral("hexchat"), QStringLiteral("windowfocus"),
             QStringLiteral("--sync"), QStringLiteral("%1"), QStringLiteral("key"),
             QStringLiteral("Return")});
        if (!xdotool.waitForFinished(15000)) {
            xdotool.kill();
            xdotool.waitForFinished(2000);
        }
    }

    QString display_;
    QProcess process_;
};

}  // namespace e2e
