#include "viewer/menu_loop.h"

#include "viewer/menu_screen.h"
#include "viewer_fixture.h"

namespace {

class MenuLoopTest : public ViewerTest {
  protected:
    void SetUp() override {
        ViewerTest::SetUp();
        ViewerSettings.InboundHistoryFile = "in.his";
        ViewerSettings.OutboundHistoryFile = "out.his";
        ViewerSettings.DateOrder = "D";
        ViewerSettings.ConnectTimeColumn = "O";
    }
    std::size_t Menus() const { return Count(line.sent, "election"); }
    std::size_t Clears() const { return Count(line.sent, "\x1B[2J"); }
};

TEST_F(MenuLoopTest, QEndsTheLoopWithoutDrawingTheMenu) {
    for (const char* key : {"Q", "q"}) {
        Restart();
        CallerTypes(key);
        MenuLoop();
        EXPECT_EQ(Clears(), 0u);
    }
}

TEST_F(MenuLoopTest, IAndOInEitherCaseRunTheListings) {
    WriteHistory("in.his", HeaderAnd(1));
    WriteHistory("out.his", HeaderAnd(2));
    CallerTypes("i\ro\rI\rO\rQ");
    MenuLoop();
    EXPECT_EQ(Count(line.sent, "InBound Mail Traffic"), 2u);
    EXPECT_EQ(Count(line.sent, "OutBound Mail Traffic"), 2u);
    EXPECT_EQ(Menus(), 4u);  // once after each listing
    EXPECT_LT(line.sent.find("InBound"), line.sent.find("OutBound"));
}

TEST_F(MenuLoopTest, OtherKeysDrawTheMenuAgain) {
    CallerTypes("5\r\x1Bx Q");
    MenuLoop();
    EXPECT_EQ(Menus(), 5u);
    EXPECT_EQ(Clears(), 5u);
}

TEST_F(MenuLoopTest, QAtAPagePromptReturnsToTheMenuOnce) {
    WriteHistory("out.his", HeaderAnd(12));
    CallerTypes("oqQ");
    MenuLoop();
    EXPECT_EQ(Clears(), 2u);  // the heading and the menu the listing drew
    EXPECT_EQ(Menus(), 1u);
    EXPECT_EQ(LastKey, 'Q');
}

TEST_F(MenuLoopTest, TheTwoHundredthKeyIsHandledAndEndsTheLoop) {
    // 199 keys, then O: the listing runs (its end prompt takes one more key), the menu is
    // drawn once more, and the loop returns without waiting for anything further.
    CallerTypes(std::string(199, 'x') + "O" + "\r");
    MenuLoop();
    EXPECT_EQ(Menus(), 200u);
    EXPECT_EQ(Count(line.sent, "OutBound Mail Traffic"), 1u);
    EXPECT_TRUE(line.incoming.empty());
    // The menu of the 200th key comes last.
    EXPECT_GT(line.sent.rfind("election"), line.sent.rfind("OutBound Mail Traffic"));
}

TEST_F(MenuLoopTest, ExtendedLocalKeysArriveAsZeroThenTheirScanCode) {
    // PgUp (49h, the code of I), End (4Fh, O) and PgDn (51h, Q), each followed by a plain
    // key: the pushed-back scan code is read only once some further key is waiting.
    TypeExtended(0x49);
    TypeKeys("z");
    TypeExtended(0x4F);
    TypeKeys("z");
    TypeExtended(0x51);
    TypeKeys("z");
    MenuLoop();
    EXPECT_EQ(Count(line.sent, "InBound Mail Traffic"), 1u);
    EXPECT_EQ(Count(line.sent, "OutBound Mail Traffic"), 1u);
    EXPECT_LT(line.sent.find("InBound"), line.sent.find("OutBound"));
    // 0 (menu), I (menu), z (menu), 0 (menu), O with its end prompt taking z (menu), 0 (menu),
    // then Q ends the loop; the last z is still waiting.
    EXPECT_EQ(Menus(), 6u);
    EXPECT_TRUE(ConsoleKeyWaiting());
}

}  // namespace
