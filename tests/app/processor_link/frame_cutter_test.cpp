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

TEST(AtFrameCutter, KeepsBytesAsLatin1Characters) {
    AtFrameCutter cutter;
    const QStringList lines = cutter.feed(QByteArray("\xe9\xff\n"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.first().at(0).unicode(), 0xe9);
    EXPECT_EQ(lines.first().at(1).unicode(), 0xff);
}

TEST(FullReadCollector, ClosesOnHashDollarBehindTheSendPrefix) {
    EXPECT_TRUE(FullReadCollector::closes("AT+LESEND=12,[X][-200]#$"));
    EXPECT_TRUE(FullReadCollector::closes("\x01 [X][-200]#$  "));
    EXPECT_FALSE(FullReadCollector::closes("[X][-200]"));
    EXPECT_TRUE(FullReadCollector::isWholeReply("[A][1]\r\n\r\n[X][0]#$\n"));
    EXPECT_FALSE(FullReadCollector::isWholeReply("[A][1]#$\n[X][0]"));
    EXPECT_FALSE(FullReadCollector::isWholeReply("\r\n"));
    // The processor's framing may put the closing mark's last character on a line of its own.
    EXPECT_TRUE(FullReadCollector::isWholeReply("AT+LESEND=16,[A][0!0]X[-200]#\nAT+LESEND=1,$"));
    EXPECT_FALSE(FullReadCollector::isWholeReply("AT+LESEND=16,[A][0!0]X[-200]\nAT+LESEND=1,$"));
}

}  // namespace
}  // namespace quorvalen
