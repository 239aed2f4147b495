// The score store on a thread of its own, so that neither a slow database nor a lost one ever
// holds up the dealer's event loop: games and questions go to it in order, answers and notices
// come back as signals on the thread that made the service.
//
// While the store is not keeping games (or games wait), the service retries every `retryEvery`
// on its own; when it ends it makes one last try to write what waits.
#pragma once

#include "dealer/scores/game_record.h"
#include "dealer/scores/score_command.h"
#include "dealer/scores/score_store.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <chrono>
#include <functional>
#include <memory>

class QTimer;

namespace scores {

// Someone asking the dealer for scores, and where the answer goes.
struct ScoreQuestion {
    ScoreCommand command;
    QString asker;           // the nick that asked: the answer's target by ESP
    QString identity;        // Identity() of the player asked about (unused for !top)
    QString name;            // the nick asked about, as given (or the asker's)
    bool inChannel = false;  // asked in the channel: answered there
    int game = 0;            // the dealer's game when asked (ChatAction::game)
};

class ScoreService : public QObject {
    Q_OBJECT
public:
    using StoreMaker = std::function<std::unique_ptr<ScoreStore>()>;

    // `make` runs on the service's thread, where the store then lives.
    explicit ScoreService(StoreMaker make,
                          std::chrono::milliseconds retryEvery = std::chrono::seconds(30),
                          QObject* parent = nullptr);
    ~ScoreService() override;

    void Record(GameRecord game);
    void Ask(ScoreQuestion question);

signals:
    void answered(const scores::ScoreQuestion& question, const QString& line);
    // A line for the dealer's log: scores no longer (or again) kept, a damaged file moved aside.
    void notice(const QString& line);

private:
    struct Worker;
    // Runs `job` on the store's thread; its results come back through Deliver.
    void Post(std::function<void(Worker&)> job);
    void Deliver(std::function<void()> onOwnThread);

    QThread thread_;
    QObject* context_;  // lives on thread_
    std::unique_ptr<Worker> worker_;
};

}  // namespace scores

Q_DECLARE_METATYPE(scores::ScoreQuestion)
