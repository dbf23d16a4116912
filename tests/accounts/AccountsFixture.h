#pragma once
// The host the account-manager tests run on: the demo host (workstation PC-SOUMU01, domain
// KAISHA with its controller DC01) or one a test builds, with the system entry points bound
// to it. Every test ends by checking that no buffer was left unreleased or released wrongly.

#include "accounts/UserMan.h"
#include "platform/host/DemoHost.h"
#include "platform/host/Host.h"
#include "support/MemoryStore.h"
#include "platform/win/Kernel32.h"
#include "platform/win/User32.h"
#include "sysapi/SystemApi.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class AccountsTest : public ::testing::Test {
  protected:
    void SetUp() override { Install(host::MakeDemoHost()); }

    void TearDown() override
    {
        SetMessageBoxHandler(nullptr);
        EXPECT_EQ(0u, H().buffers().outstanding()) << "buffers left unreleased";
        EXPECT_EQ(0u, H().buffers().wrongReleases());
        EXPECT_EQ(0u, H().buffers().unknownReleases());
        ReleaseSystemEntryPoints();
    }

    // Puts a host in place, binds the entry points to it and starts a clean call log.
    void Install(std::unique_ptr<host::Host> Host)
    {
        ReleaseSystemEntryPoints();
        Host->recordCalls = true;  // these tests read the call log
        host::Host::install(std::move(Host));
        BindSystemEntryPoints();
        H().clearCalls();
    }

  public:
    static host::Host& H() { return host::Host::current(); }
    // Makes every call of Entry (or the next Times calls) fail with Status.
    static void Fail(const std::string& Entry, DWORD Status, int Times = -1)
    {
        host::Fault fault;
        fault.entry = Entry;
        fault.status = Status;
        fault.times = Times;
        H().faults.push_back(fault);
    }
    static host::MemoryAccountDatabase& Dc() { return MemoryStore(H().findServer(u"DC01")); }

    // The calls of one entry point, each as its logged arguments.
    static std::vector<std::vector<std::string>> CallsOf(const std::string& Entry)
    {
        std::vector<std::vector<std::string>> out;
        for (const auto& call : H().calls()) {
            if (call.entry == Entry) out.push_back(call.args);
        }
        return out;
    }

    static std::vector<std::string> Lines(const TStrings* List)
    {
        std::vector<std::string> out;
        for (int i = 0; i < List->Count(); ++i) out.push_back(List->Get(i));
        return out;
    }

  protected:
    // Answers every design-time question with Answer and records the questions.
    void AnswerQuestionsWith(int Answer)
    {
        SetMessageBoxHandler([this, Answer](const std::string& Text, const std::string& Caption, UINT Type) {
            Questions.push_back(Text + "|" + Caption + "|" + std::to_string(Type));
            return Answer;
        });
    }

    std::vector<std::string> Questions;
};

// A narrow text of the system's code page as the host's UTF-16, to compare with host data.
inline host::WString Utf16(const AnsiString& Text)
{
    if (Text.empty()) return {};
    int size = MultiByteToWideChar(CP_ACP, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
    host::WString out(static_cast<std::size_t>(size), u'\0');
    MultiByteToWideChar(CP_ACP, 0, Text.data(), static_cast<int>(Text.size()), out.data(), size);
    return out;
}

inline host::WString Ascii16(const std::string& Ascii) { return host::WString(Ascii.begin(), Ascii.end()); }

// A manager aimed at the domain controller, as the views use it.
inline std::unique_ptr<TNTUserMan> ManagerOnDc(TComponent* Owner = nullptr)
{
    auto manager = std::make_unique<TNTUserMan>(Owner);
    manager->SetMachineName("\\\\DC01");
    return manager;
}
