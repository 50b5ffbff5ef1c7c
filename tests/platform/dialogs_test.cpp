#include "platform/dialogs.h"
#include "tests/support/recorders.h"

#include <gtest/gtest.h>

using namespace plat;

TEST(Dialogs, SinkSeesEveryBoxAndAnswers) {
    testsupport::MessageRecorder rec;
    ShowMessage("plain");
    rec.answers = {MsgResult::No};
    EXPECT_EQ(MessageDlg("question?", MsgKind::Confirmation, MsgButtons::YesNo), MsgResult::No);
    ASSERT_EQ(rec.shown.size(), 2u);
    EXPECT_EQ(rec.shown[0].kind, MsgKind::Plain);
    EXPECT_EQ(rec.shown[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(rec.shown[1].kind, MsgKind::Confirmation);
    EXPECT_EQ(rec.texts(), (QStringList{"plain", "question?"}));
}
