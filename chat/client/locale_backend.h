// A locale as the client sees it: the user's avatar in one place with others, where it can speak
// to everyone or send an ESP to one avatar. An IRC channel is one; the client's built-in
// practice locale is another.
#pragma once

#include "chat/client/link_host.h"
#include "chat/irc/talk_batch.h"
#include "common/linkproto/transcript_line.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace client {

// One of those present, and the marks of their standing in the locale ("@" for an operator,
// "+" for a voiced member; several, highest first).
struct Member {
    QString name;
    QString marks;
};

class LocaleBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void Start() = 0;
    virtual void Stop() = 0;

    // The user's avatar name now.
    virtual QString OwnName() const = 0;
    // Everyone present, the user included, sorted case-insensitively.
    virtual QStringList Members() const = 0;
    // The same with their marks, in no order.
    virtual QList<Member> Listing() const {
        QList<Member> list;
        for (const QString& name : Members()) {
            list.append({name, QString()});
        }
        return list;
    }
    // The marks there can be, highest first.
    virtual QString MarkOrder() const { return QStringLiteral("@+"); }
    // A short description of the connection for the status bar.
    virtual QString StateText() const = 0;

    // The outcomes use the link's status numbers (linkproto/link_status.h). On success the text
    // went out with its control characters blanked; the caller records the user's own line.
    virtual SendResult Say(const QString& text) = 0;
    virtual SendResult Esp(const QString& to, const QString& text) = 0;
    // An action ("/me waves"), to everyone present; the caller records it.
    virtual SendResult Act(const QString& text) = 0;

    // The user's commands; success means asked, and the answer may come later: a new name
    // through stateChanged, a topic through topicChanged, refusals and WHOIS answers as notices.
    virtual SendResult Rename(const QString& name) = 0;
    // The locale's name as the server knows it ("#velmora"); empty for a locale without one.
    virtual QString LocaleName() const { return {}; }
    // The locale's topic; empty when it has none or it is not known yet.
    virtual QString Topic() const = 0;
    virtual SendResult SetTopic(const QString& text) = 0;
    virtual SendResult Whois(const QString& name) = 0;
    // Leaves for good, saying `reason` to those present; quitDone follows once that is said.
    virtual void Quit(const QString& reason) = 0;

signals:
    // What others say or do in the locale (a Speech line), and their ESPs to the user (EspFrom);
    // the user's own lines are not reported back.
    void heard(const linkproto::TranscriptLine& line);
    // Many lines said or done in the locale at once, oldest first.
    void spokenLines(const irc::TalkBatch& lines);
    // Others coming and going, for the transcript; not reported for those already present on
    // joining. A change of name is a leave and an arrival.
    void arrived(const QString& name);
    void left(const QString& name);
    // Who is present, one at a time: whoever shows the list changes one row for each. Names are
    // as Listing gives them.
    void memberAdded(const QString& name, const QString& marks);
    void memberRemoved(const QString& name);
    void memberRenamed(const QString& oldName, const QString& newName);
    void memberModesChanged(const QString& name, const QString& marks);
    // Who is present changed as a whole (on joining, or leaving): Listing has it.
    void membersChanged();
    void stateChanged();
    void topicChanged(const QString& topic);
    // After Quit: the locale has been left.
    void quitDone();
    // A line for the user about the connection (lost, reconnecting, nick in use).
    void notice(const QString& text);
};

}  // namespace client
