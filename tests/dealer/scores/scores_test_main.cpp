// main for the score store's tests: an application for the event loops of the service's tests,
// and the shared PostgreSQL ended before the program's statics go.
#include "tests/dealer/scores/postgres_cluster.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

class EndCluster : public ::testing::Environment {
public:
    void TearDown() override { scores_test::PostgresCluster::EndShared(); }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new EndCluster);
    return RUN_ALL_TESTS();
}
