// The all-or-nothing append behind test.dat.
#include "bit_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each test uses a folder under the temp directory named after the process ID. It is cleared
// before the test and removed afterwards.
class BitFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("bit_file_test_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::vector<std::uint8_t> Read(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        // A file that cannot be opened reads as an empty vector.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void Write(const fs::path& p, const std::vector<std::uint8_t>& bytes)
    {
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }

    fs::path dir_;
};

} // namespace

TEST_F(BitFileTest, AppendsBlocksBehindWhatIsThere)
{
    const std::vector<std::uint8_t> a = {1, 0, 0, 1, 1}, b = {0, 1, 0, 1, 0};
    struct Case {
        const char* name;
        std::vector<std::uint8_t> existing; // empty: no file yet
    };
    // An empty existing vector means no file is created before the appends. The path is removed
    // first because both cases use it.
    for (const Case& c : {Case{"new file", {}}, Case{"existing file", {7, 8, 9}}}) {
        SCOPED_TRACE(c.name);
        fs::path p = dir_ / "test.dat";
        fs::remove(p);
        if (!c.existing.empty())
            Write(p, c.existing);
        // The second block must land after the first, behind whatever the file already held.
        ASSERT_TRUE(AppendBytesToFile(p.string(), a.data(), a.size()).ok);
        ASSERT_TRUE(AppendBytesToFile(p.string(), b.data(), b.size()).ok);
        std::vector<std::uint8_t> expected = c.existing;
        expected.insert(expected.end(), a.begin(), a.end());
        expected.insert(expected.end(), b.begin(), b.end());
        EXPECT_EQ(Read(p), expected);
    }
}

TEST_F(BitFileTest, FailuresSayWhyAndLeaveNothingBehind)
{
    const std::vector<std::uint8_t> bits(100, 1);
    fs::create_directories(dir_ / "a_directory");
    struct Case {
        const char* name;
        fs::path path;
        // A substring of the strerror text, so the check does not depend on the rest of the
        // message.
        const char* reason; // part of strerror's text
    };
    const Case cases[] = {
        {"path is a directory", dir_ / "a_directory", "directory"},
        {"missing folder", dir_ / "missing" / "test.dat", "No such file"},
        {"device full", "/dev/full", "space"}, // open works, the write fails
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileAppendResult r = AppendBytesToFile(c.path.string(), bits.data(), bits.size());
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
    }
    // The missing folder must not be created by the failed append.
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

// A write cut short (here by the file-size limit) must not leave part of a block in the file,
// or every later block would be out of step with its report.
TEST_F(BitFileTest, PartialWriteIsRolledBack)
{
    fs::path p = dir_ / "test.dat";
    const std::vector<std::uint8_t> before(100, 0), block(100, 1);
    Write(p, before);

    // The file already holds 100 bytes, so a limit of 150 lets only half of the 100-byte block
    // through.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ is ignored, so the oversized write fails with an error instead of ending the
    // process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 150;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    FileAppendResult r = AppendBytesToFile(p.string(), block.data(), block.size());
    // The limit and the handler are restored before any assertion can return early.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    // After the failure the file is exactly its 100 original zero bytes.
    EXPECT_EQ(Read(p), before);
}
