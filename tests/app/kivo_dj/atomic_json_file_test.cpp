/*
 * Real files in a temporary folder show how AtomicJsonFile replaces a target: the new bytes go to
 * a ".tmp" file beside it, an optional check may still refuse, and only then does the temporary
 * file become the target. The tests compare raw bytes on disk as well as parsed values, so they
 * also see what a refused write leaves behind. The failure cases separate file and text errors,
 * reported as AtomicJsonFileError, from JSON syntax errors, which keep the parser's own type.
 */
#include <gtest/gtest.h>

#include "support/run_task.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QTemporaryDir>

#include "screens/kivo_dj/services/atomic_json_file.h"

namespace quorvalen {
namespace {

// A file that cannot be opened gives "<missing>", which keeps it apart from an empty file that
// gives "".
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The return type must be void for ASSERT_TRUE to compile. A failure leaves only this helper; the
// calling test runs on.
void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class AtomicJsonFileTest : public ::testing::Test {
protected:
    // Each test gets its own folder, removed with the fixture, so fixed file names cannot clash
    // between tests.
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

TEST_F(AtomicJsonFileTest, WritesIntoAFolderThatDoesNotExistYetAndReadsBack) {
    AtomicJsonFile file(path("kivo_dj/jingles/jingles.json"));
    testing::runTask(file.writeJson({{"version", 1}, {"buttons", nlohmann::json::array({"siren", "horn"})}}));
    EXPECT_EQ(file.readJson(), (nlohmann::json{{"version", 1}, {"buttons", {"siren", "horn"}}}));
    EXPECT_FALSE(QFile::exists(file.temporaryPath())) << "the temporary file became the target";
}

TEST_F(AtomicJsonFileTest, AFailingCheckLeavesTheTargetWholeAndTheTemporaryFileHoldsTheNewBytes) {
    write(path("index.json"), "[\"old\"]");
    QString checked;
    AtomicJsonFile file(path("index.json"), [&](const QString& temporary) -> QCoro::Task<void> {
        checked = temporary;
        throw std::runtime_error("no longer current");
        // Never reached, but it makes the lambda a coroutine, so the exception travels inside the
        // task to whoever awaits it.
        co_return;
    });
    EXPECT_THROW(testing::runTask(file.writeBytes("[\"new\"]")), std::runtime_error);
    EXPECT_EQ(checked, path("index.json.tmp"));
    EXPECT_EQ(contentsOf(path("index.json")), "[\"old\"]");
    EXPECT_EQ(contentsOf(path("index.json.tmp")), "[\"new\"]");

    AtomicJsonFile plain(path("index.json"));
    // The new content is three bytes and the leftover seven, so a temporary file that was not
    // emptied first would leave old bytes at the end of the target.
    testing::runTask(plain.writeBytes("[1]"));
    EXPECT_EQ(contentsOf(path("index.json")), "[1]") << "the left temporary file is emptied and reused";
    EXPECT_FALSE(QFile::exists(path("index.json.tmp")));
}

TEST_F(AtomicJsonFileTest, ReadsWhateverJsonTheFileHolds) {
    const std::pair<QByteArray, nlohmann::json> cases[] = {
        {"[1,2]", nlohmann::json::array({1, 2})}, {"\"text\"", "text"}, {"3.5", 3.5}, {"true", true}, {"null", nullptr}};
    for (const auto& [bytes, value] : cases) {
        write(path("value.json"), bytes);
        EXPECT_EQ(AtomicJsonFile(path("value.json")).readJson(), value) << bytes.constData();
    }
}

TEST_F(AtomicJsonFileTest, ZeroBytesMakeAnEmptyTarget) {
    write(path("empty.json"), "{\"a\":1}");
    testing::runTask(AtomicJsonFile(path("empty.json")).writeBytes({}));
    // An empty result here means the file exists with no bytes; a deleted target would read
    // "<missing>".
    EXPECT_EQ(contentsOf(path("empty.json")), "");
}

TEST_F(AtomicJsonFileTest, ReadErrorsReachTheCaller) {
    // The byte E9 opens a three-byte sequence in UTF-8, but a quote follows it, so the text is
    // invalid although its JSON shape is fine.
    write(path("latin1.json"), "\"caf\xe9\"");
    write(path("broken.json"), "{\"a\":");
    EXPECT_THROW(AtomicJsonFile(path("missing.json")).readJson(), AtomicJsonFileError);
    EXPECT_THROW(AtomicJsonFile(path("latin1.json")).readJson(), AtomicJsonFileError);
    EXPECT_THROW(AtomicJsonFile(path("broken.json")).readJson(), nlohmann::json::parse_error);
}

TEST_F(AtomicJsonFileTest, AWriteThatCannotCreateItsFolderFails) {
    // A plain file in the folder's place makes creating the folder fail without depending on
    // access rights.
    write(path("blocker"), "a file where a folder should be");
    AtomicJsonFile file(path("blocker/index.json"));
    EXPECT_THROW(testing::runTask(file.writeBytes("{}")), AtomicJsonFileError);
}

}  // namespace
}  // namespace quorvalen
