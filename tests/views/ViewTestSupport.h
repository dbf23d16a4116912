#pragma once
// What the view tests share: one application object for the whole program, a simulated host
// bound as the program binds it, answers for the dialogs, and readers for the lists.

#include "app/Application.h"
#include "platform/host/Host.h"
#include "support/MemoryStore.h"
#include "views/Dialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class TTreeList;

namespace viewtest {

TApplication& App();

// An injected failure of one entry point, for every matching call unless narrowed.
host::Fault Fails(const std::string& entry, std::uint32_t status);
inline host::Fault Once(host::Fault f) {
    f.times = 1;
    return f;
}
inline host::Fault ForUser(host::Fault f, const host::WString& user) {
    f.user = user;
    return f;
}
inline host::Fault ForGroup(host::Fault f, const host::WString& group) {
    f.group = group;
    return f;
}

class ViewTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the host and binds the system entry points against it.
    void Install(std::unique_ptr<host::Host> newHost);
    host::Host& H() { return host::Host::current(); }
    host::MemoryAccountDatabase& Accounts(const char16_t* server) {
        return MemoryStore(H().findServer(server));
    }
    // Entries of the call log made to one entry point, as their argument lists.
    std::vector<std::vector<std::string>> CallsTo(const std::string& entry) const;

    std::vector<std::string> errors;     // messages that reached the default error handler
    std::vector<QString> messages;       // message boxes shown
    std::vector<QString> messageDetails; // their details, empty where there is none
    std::vector<SaveDialogRequest> saveRequests;
    std::optional<QString> saveAnswer; // the save dialog's answer; nothing: cancelled
};

// Runs action as a user-interface event, so that an exception ends up where the program's
// own would: in the application's default handler.
void Deliver(const std::function<void()>& action);
void Press(QAbstractButton* button);

// The narrow texts of one column, top to bottom.
std::vector<std::string> Column(const TTreeList* list, int column);
// The cells of a row that the list shows (hidden columns left out).
std::vector<std::string> Row(const TTreeList* list, int row);
// A click on a column's header, as the mouse gives it (the list must be shown).
void ClickHeader(TTreeList* list, int column);

// Makes a folder the current one for its lifetime, so that a file written under a relative
// name (a dialog's proposal) lands where a test can see it.
class InDirectory {
  public:
    explicit InDirectory(const QString& path);
    ~InDirectory();

  private:
    QString previous_;
};

// The names in a folder, hidden ones included, sorted.
std::vector<std::string> FolderEntries(const QString& path);

// A file's bytes; "<missing>" when it cannot be read.
std::string ReadFile(const QString& path);

} // namespace viewtest
