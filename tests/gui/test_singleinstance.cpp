// One game per user: the lock, the hand-over of files to the running game,
// and a crashed game's leftovers.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStringList>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "gui/singleinstance.h"
#include "platform/instancelock.h"
#include "tests/support/temphome.h"

namespace fs = std::filesystem;

namespace {

// Sets XDG_RUNTIME_DIR for a scope and puts back what the suite had.
class TRuntimeDirEnv {
  public:
    explicit TRuntimeDirEnv(const std::string& value)
    {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            old_ = old;
        ::setenv("XDG_RUNTIME_DIR", value.c_str(), 1);
    }
    ~TRuntimeDirEnv()
    {
        if (old_)
            ::setenv("XDG_RUNTIME_DIR", old_->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }

  private:
    std::optional<std::string> old_;
};

class SingleInstanceTest : public testing::Test {
  protected:
    void SetUp() override
    {
        folder_ = home_.Root() / "run";
        fs::create_directories(folder_);
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace);
    }
    QString Folder() const { return QString::fromStdString(folder_.string()); }

    TTempHome home_{"instance"};
    fs::path folder_;
};

TEST_F(SingleInstanceTest, ALaterStartHandsItsFilesToTheFirstAndTheLockEndsWithIt)
{
    auto first = std::make_unique<TSingleInstance>(Folder());
    ASSERT_TRUE(first->BecomeFirst());
    QSignalSpy handed(first.get(), &TSingleInstance::FilesHandedOver);

    TSingleInstance later(Folder());
    EXPECT_FALSE(later.BecomeFirst());
    // A relative name arrives as the absolute one it meant where it was given.
    const QStringList files = {QStringLiteral("/games/Evening.sv1"), QStringLiteral("rel.vlr")};
    ASSERT_TRUE(later.HandOver(files));
    ASSERT_TRUE(handed.count() > 0 || handed.wait(10000));
    const QStringList got = handed.takeFirst().at(0).toStringList();
    EXPECT_EQ(got, QStringList({files[0], QDir::current().absoluteFilePath(files[1])}));

    // With the first gone, the next start is first.
    first.reset();
    TSingleInstance next(Folder());
    EXPECT_TRUE(next.BecomeFirst());
}

TEST_F(SingleInstanceTest, ACrashedGamesLockFileAndSocketDoNotStopTheNextStart)
{
    // What a killed game leaves: both files, no process holding the lock.
    QFile(Folder() + "/velor-jigsaw.lock").open(QIODevice::WriteOnly);
    QFile(Folder() + "/velor-jigsaw.socket").open(QIODevice::WriteOnly);
    TSingleInstance first(Folder());
    ASSERT_TRUE(first.BecomeFirst());
    QSignalSpy handed(&first, &TSingleInstance::FilesHandedOver);
    TSingleInstance later(Folder());
    ASSERT_FALSE(later.BecomeFirst());
    ASSERT_TRUE(later.HandOver({}));
    ASSERT_TRUE(handed.count() > 0 || handed.wait(10000));
    EXPECT_TRUE(handed.takeFirst().at(0).toStringList().isEmpty());
}

TEST_F(SingleInstanceTest, TheRuntimeFolderIsOursAlone)
{
    // A runtime folder others may write into is not used; ours is made 0700.
    const fs::path shared = home_.Root() / "shared";
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms::all, fs::perm_options::replace);
    std::string dir;
    {
        TRuntimeDirEnv env(shared.string());
        dir = UserRuntimeDir();
    }
    ASSERT_FALSE(dir.empty());
    EXPECT_NE(fs::path(dir), shared);
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(dir.rfind(home_.Temp().string(), 0), 0u) << dir;

    TRuntimeDirEnv env(folder_.string());
    EXPECT_EQ(UserRuntimeDir(), folder_.string());
}

} // namespace
