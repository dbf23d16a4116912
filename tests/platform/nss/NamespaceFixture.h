#pragma once
// Fixture files mounted over /etc in a private mount namespace, so that the real NSS functions
// read them. Each test runs in its own process; the namespace ends with it. Needs root: without
// it the tests fail and say why, they never pass unread.

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The namespace and its mounts, for a fixture that derives from another test class. Enter and
// MountEtcFile report a failure as a fatal test failure (check HasFatalFailure after them).
class EtcMounts {
  public:
    EtcMounts() = default;
    EtcMounts(const EtcMounts&) = delete;
    EtcMounts& operator=(const EtcMounts&) = delete;
    ~EtcMounts() { Leave(); }

    void Enter();
    void Leave();
    // Writes the text to a fixture file and bind-mounts it over /etc/<name>.
    void MountEtcFile(const std::string& name, const std::string& text, unsigned mode = 0644);

  private:
    std::string dir_;
    std::vector<std::string> mounted_;
};

class EtcNamespace : public ::testing::Test {
  protected:
    void SetUp() override { mounts_.Enter(); }
    void TearDown() override { mounts_.Leave(); }

    void MountEtcFile(const std::string& name, const std::string& text, unsigned mode = 0644)
    {
        mounts_.MountEtcFile(name, text, mode);
    }

  private:
    EtcMounts mounts_;
};
