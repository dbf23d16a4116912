#pragma once
// Fixture files mounted over /etc in a private mount namespace, so that the real NSS functions
// read them. Each test runs in its own process; the namespace ends with it. Needs root: without
// it the tests fail and say why, they never pass unread.

#include <gtest/gtest.h>

#include <string>

class EtcNamespace : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the text to a fixture file and bind-mounts it over /etc/<name>.
    void MountEtcFile(const std::string& name, const std::string& text, unsigned mode = 0644);

  private:
    std::string dir_;
    std::vector<std::string> mounted_;
};
