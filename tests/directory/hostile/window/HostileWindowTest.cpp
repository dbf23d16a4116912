// The window over a host description whose domain controller is the responder (see
// ../SmallDirectory.h): a press that passes the deadline ends, and its message box names the
// server and the deadline; the next press is an action of its own, with a deadline of its own.

#include "app/MainFormUnit.h"
#include "directory/hostile/Responder.h"
#include "directory/hostile/SmallDirectory.h"
#include "platform/host/HostDescription.h"
#include "views/TreeList.h"
#include "views/UserListFrameUnit.h"
#include "views/ViewTestSupport.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace hostile;
using Clock = std::chrono::steady_clock;

class HostileWindow : public viewtest::ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(responder_.Listen());
    }

    Responder responder_;
};

TEST_F(HostileWindow, APressPastTheDeadlineNamesTheServerAndTheNextPressHasItsOwnDeadline) {
    // The first user listing on the connection is answered only after 3 s, past the 2 s
    // deadline (the client has given it up by then); everything after it is answered at once.
    ASSERT_NO_FATAL_FAILURE(responder_.Start(
        SmallDirectory([](int, const Request&, const Search& q, int& state) -> std::optional<bool> {
            if (!IsUserListing(q) || state++ > 0)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::seconds(3));
            return true;
        }),
        true));
    Install(host::ParseHostDescription(DescriptionOf(responder_.Uri(), R"(, "deadline": 2)"),
                                       "hosts/hostile.json"));
    TForm1 form;
    form.FormCreate();
    ASSERT_TRUE(messages.empty()) << messages.front().toStdString();

    auto start = Clock::now();
    viewtest::Press(form.UserListButton);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2900));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("58: ", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("\nLDAP server " + responder_.Uri() +
                             ": the fill or export did not end within its deadline of 2 s"),
              std::string::npos)
        << errors[0];

    // Counted from this press, the deadline leaves the 1 s the server still sleeps.
    errors.clear();
    start = Clock::now();
    viewtest::Press(form.UserListButton);
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_GT(Clock::now() - start, std::chrono::milliseconds(500));
    ASSERT_NE(form.FUserListFrame, nullptr);
    EXPECT_EQ(form.FUserListFrame->TreeList->RowCount(), 2);
}

} // namespace
