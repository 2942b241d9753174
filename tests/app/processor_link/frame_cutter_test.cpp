/*
 * Feeds raw notifications to the line cutter and checks the lines it returns, the unfinished rest
 * and the overflow state, then checks how the end of a full read is recognised. The cutter carries
 * its rest and its dropping state from one feed to the next, so each case gets a fresh cutter. The
 * full-read checks are static calls on text and keep no state.
 */
#include <gtest/gtest.h>

#include "screens/device_control/services/at_frame_cutter.h"

namespace quorvalen {
namespace {

TEST(AtFrameCutter, CutsLinesAtCrOrLfAcrossNotifications) {
    struct Case {
        std::vector<QByteArray> notifications;
        QStringList lines;
        QString unfinished;
    };
    // Notifications may split a line at any byte. Leading NULs and empty lines vanish, while
    // spaces are kept. The explicit length 5 is needed because a NUL would otherwise end the
    // literal.
    const std::vector<Case> cases{
        {{"O", "K\r\n"}, {"OK"}, ""},
        {{QByteArray("\0\0OK\r", 5)}, {"OK"}, ""},
        {{"\r\n\r\n"}, {}, ""},
        {{"[100][1!2]\r\nOK\n[7][", "0]"}, {"[100][1!2]", "OK"}, "[7][0]"},
        {{"  OK \r"}, {"  OK "}, ""},
    };
    for (const auto& c : cases) {
        AtFrameCutter cutter;
        QStringList lines;
        for (const auto& bytes : c.notifications) lines << cutter.feed(bytes);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(cutter.unfinished(), c.unfinished);
    }
}

// These bytes are not valid UTF-8; read as Latin-1, each one becomes the character with the same
// number and nothing is lost.
TEST(AtFrameCutter, KeepsBytesAsLatin1Characters) {
    AtFrameCutter cutter;
    const QStringList lines = cutter.feed(QByteArray("\xe9\xff\n"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.first().at(0).unicode(), 0xe9);
    EXPECT_EQ(lines.first().at(1).unicode(), 0xff);
}

TEST(AtFrameCutter, DropsALineThatOutgrowsTheBoundUpToItsEnd) {
    // The bound applies to the line without its ending: exactly this many bytes plus CR LF still
    // pass, one more byte drops the line.
    const QByteArray longest(AtFrameCutter::kMaxLineBytes, 'x');
    struct Case {
        const char* name;
        std::vector<QByteArray> notifications;
        QStringList lines;
        bool overflowed;
    };
    const std::vector<Case> cases{
        {"a line of exactly the bound", {longest.left(100), longest.mid(100) + "\r\n"}, {QString(longest)}, false},
        {"one byte over, split", {longest.left(100), longest.mid(100) + "y\nOK\r\n"}, {"OK"}, true},
        {"over inside one notification", {longest + "y\r\nOK\r\n"}, {"OK"}, true},
        {"the rest of the long line is dropped too", {longest + "y", "more", "tail\nOK\n"}, {"OK"}, true},
    };
    for (const auto& c : cases) {
        AtFrameCutter cutter;
        QStringList lines;
        for (const auto& bytes : c.notifications) lines << cutter.feed(bytes);
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(cutter.overflowed(), c.overflowed) << c.name;
        EXPECT_TRUE(cutter.unfinished().isEmpty()) << c.name;
    }

    AtFrameCutter cutter;
    // 1,600,000 bytes without a line end count as one overflow, and nothing of them is kept as a
    // rest.
    for (int i = 0; i < 80000; ++i) cutter.feed(QByteArray(20, 'z'));
    EXPECT_TRUE(cutter.overflowed());
    EXPECT_EQ(cutter.overflows(), 1) << "one overlong line, however long";
    EXPECT_TRUE(cutter.unfinished().isEmpty());
    // Without the reset, the OK below would be swallowed as the tail of the overlong line.
    cutter.reset();
    EXPECT_FALSE(cutter.overflowed());
    EXPECT_EQ(cutter.feed("OK\r\n"), QStringList{"OK"}) << "a reset ends the dropping";
}

TEST(FullReadCollector, ClosesOnHashDollarBehindTheSendPrefix) {
    EXPECT_TRUE(FullReadCollector::closes("AT+LESEND=12,[X][-200]#$"));
    EXPECT_TRUE(FullReadCollector::closes("\x01 [X][-200]#$  "));
    EXPECT_FALSE(FullReadCollector::closes("[X][-200]"));
    EXPECT_TRUE(FullReadCollector::isWholeReply("[A][1]\r\n\r\n[X][0]#$\n"));
    // The mark counts only at the very end of the reply; here another line follows it.
    EXPECT_FALSE(FullReadCollector::isWholeReply("[A][1]#$\n[X][0]"));
    EXPECT_FALSE(FullReadCollector::isWholeReply("\r\n"));
    // The processor's framing may put the closing mark's last character on a line of its own.
    EXPECT_TRUE(FullReadCollector::isWholeReply("AT+LESEND=16,[A][0!0]X[-200]#\nAT+LESEND=1,$"));
    // A lone $ closes nothing unless the text before it ended in #.
    EXPECT_FALSE(FullReadCollector::isWholeReply("AT+LESEND=16,[A][0!0]X[-200]\nAT+LESEND=1,$"));
}

}  // namespace
}  // namespace quorvalen
