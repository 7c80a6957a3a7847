// Ordered release: newest first, objects gone earlier are skipped, and the
// list starts again after a release.
#include "glue/LIFORelease.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Appends its name to a shared log when destroyed.
class Logged : public Glue::LIFOReleaseable {
public:
    Logged(std::string& log, char name) : log_(log), name_(name) {}
    ~Logged() override { log_.push_back(name_); }

private:
    std::string& log_;
    char name_;
};

class LIFOReleaseTest : public ::testing::Test {
protected:
    void TearDown() override { Glue::LIFOReleaser::ReleaseAll(); }
    std::string log;
};

TEST_F(LIFOReleaseTest, ReleaseAllDestroysNewestFirst) {
    new Logged(log, 'A');
    new Logged(log, 'B');
    new Logged(log, 'C');
    Glue::LIFOReleaser::ReleaseAll();
    EXPECT_EQ(log, "CBA");
}

TEST_F(LIFOReleaseTest, AnObjectDeletedEarlierIsNotReleasedAgain) {
    new Logged(log, 'A');
    auto* b = new Logged(log, 'B');
    new Logged(log, 'C');
    delete b;
    Glue::LIFOReleaser::ReleaseAll();
    EXPECT_EQ(log, "BCA");
}

TEST_F(LIFOReleaseTest, AnEmptyListReleasesNothingAndALaterObjectWaitsForTheNextCall) {
    Glue::LIFOReleaser::ReleaseAll();
    EXPECT_EQ(log, "");
    new Logged(log, 'D');
    EXPECT_EQ(log, "");
    Glue::LIFOReleaser::ReleaseAll();
    EXPECT_EQ(log, "D");
    Glue::LIFOReleaser::ReleaseAll();
    EXPECT_EQ(log, "D");
}

// A singleton made while another is destroyed is released by the same walk.
class MakesAnotherOnDestruction : public Glue::LIFOReleaseable {
public:
    explicit MakesAnotherOnDestruction(std::string& log) : log_(log) {}
    ~MakesAnotherOnDestruction() override {
        log_.push_back('M');
        new Logged(log_, 'N');
    }

private:
    std::string& log_;
};

TEST_F(LIFOReleaseTest, ObjectsRegisteredDuringTheWalkAreReleasedToo) {
    new Logged(log, 'A');
    new MakesAnotherOnDestruction(log);
    Glue::LIFOReleaser::ReleaseAll();
    EXPECT_EQ(log, "MNA");
}

}  // namespace
