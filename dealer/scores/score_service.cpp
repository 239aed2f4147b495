/*
 * Runs a ScoreStore on a thread of its own through a context object that lives there. Each call is
 * posted as a job to that thread, where the store is built, used and destroyed. Results return as
 * queued calls to the service's own thread, where the signals are emitted. Jobs run in the order
 * posted because all go through one object's queue. After each job, the store's health decides
 * whether the retry timer runs, and the store's notices are sent back for the log.
 */
#include "dealer/scores/score_service.h"

#include "dealer/scores/answers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QTimer>

namespace scores {

// Both members are made and destroyed on thread_ only; a QTimer can be started and stopped only
// from the thread it belongs to.
struct ScoreService::Worker {
    std::unique_ptr<ScoreStore> store;
    std::unique_ptr<QTimer> retry;
};

ScoreService::ScoreService(StoreMaker make, std::chrono::milliseconds retryEvery, QObject* parent)
    : QObject(parent), context_(new QObject), worker_(std::make_unique<Worker>()) {
    thread_.setObjectName(QStringLiteral("scores"));
    context_->moveToThread(&thread_);
    thread_.start();
    QMetaObject::invokeMethod(context_, [this, make = std::move(make), retryEvery] {
        Worker& w = *worker_;
        w.store = make();
        w.retry = std::make_unique<QTimer>();
        w.retry->setInterval(retryEvery);
        QObject::connect(w.retry.get(), &QTimer::timeout, context_,
                         [this] { Post([](Worker& again) { again.store->Retry(); }); });
    });
    // Queued behind the setup call above, so the store exists when this runs.
    Post([](Worker& w) { w.store->Retry(); });  // opens the database, or says why it cannot
}

ScoreService::~ScoreService() {
    // Blocks until the lambda has run on thread_: the last write attempt, the log lines and the
    // destruction of timer and store all happen there while this object is still whole.
    QMetaObject::invokeMethod(
        context_,
        [this] {
            Worker& w = *worker_;
            if (w.store) {
                w.store->Retry();
                const StoreHealth h = w.store->Health();
                QStringList notices = w.store->TakeNotices();
                if (h.waiting > 0) {
                    notices << QStringLiteral(
                                   "%1 finished games could not be written and are "
                                   "lost: %2")
                                   .arg(h.waiting)
                                   .arg(h.problem);
                }
                for (const QString& n : notices) {
                    qWarning().noquote() << n;
                }
            }
            w.retry.reset();
            w.store.reset();
            // Handed back to the application's thread (or to none) so that context_ can be deleted
            // from here once thread_ has stopped.
            context_->moveToThread(
                QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr);
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
    delete context_;
}

void ScoreService::Post(std::function<void(Worker&)> job) {
    QMetaObject::invokeMethod(context_, [this, job = std::move(job)] {
        Worker& w = *worker_;
        // The maker may return no store; every job is then dropped.
        if (!w.store) {
            return;
        }
        job(w);
        const StoreHealth h = w.store->Health();
        // A store that is up but has 2 games waiting keeps the timer running; once it keeps games
        // with none waiting, the timer stops.
        if (!h.keeping || h.waiting > 0) {
            if (!w.retry->isActive()) {
                w.retry->start();
            }
        } else {
            w.retry->stop();
        }
        const QStringList notices = w.store->TakeNotices();
        if (!notices.isEmpty()) {
            Deliver([this, notices] {
                for (const QString& n : notices) {
                    emit notice(n);
                }
            });
        }
    });
}

void ScoreService::Deliver(std::function<void()> onOwnThread) {
    QMetaObject::invokeMethod(this, std::move(onOwnThread), Qt::QueuedConnection);
}

void ScoreService::Record(GameRecord game) {
    Post([game = std::move(game)](Worker& w) { w.store->Record(game); });
}

void ScoreService::Ask(ScoreQuestion question) {
    Post([this, question = std::move(question)](Worker& w) {
        ScoreStore& store = *w.store;
        // Taken once, so the period that is read and the period named in the answer are the same,
        // even across a month's end.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QString line;
        auto context = [&] { return AnswerContext{store.SeasonOf(), now, store.Health().keeping}; };
        switch (question.command.kind) {
            case ScoreCommand::Kind::kTop: {
                const auto top = store.Top(kTopCount, now);
                line = TopLine(top, context());
                break;
            }
            case ScoreCommand::Kind::kStats:
            case ScoreCommand::Kind::kRank: {
                const auto found = store.Find(question.identity, question.name, now);
                line = question.command.kind == ScoreCommand::Kind::kStats
                           ? StatsLine(question.name, found, context())
                           : RankLine(question.name, found, context());
                break;
            }
        }
        Deliver([this, question, line] { emit answered(question, line); });
    });
}

}  // namespace scores
