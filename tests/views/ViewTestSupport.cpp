/*
 * Gives every view test the same starting state: one application object, built by a global test
 * environment with its settings sent to a temporary folder, and a fixture that clears settings,
 * installs a demo host that logs its calls, binds the system entry points to it, and collects
 * errors, message boxes and save requests into its own vectors. TearDown undoes this, releasing
 * the entry points only while bound is set. Free helpers run actions through the event queue, read
 * list cells, click headers and look at folders and files.
 */
#include "ViewTestSupport.h"

#include "platform/host/DemoHost.h"
#include "platform/rtl/SysUtils.h"
#include "sysapi/SystemApi.h"
#include "views/EventHandler.h"
#include "views/Settings.h"
#include "views/TreeList.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMetaObject>
#include <QMouseEvent>
#include <QTemporaryDir>

namespace viewtest {

namespace {

// One application object for the whole test program; created when the tests start, not when
// the program only lists them.
class ApplicationEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // The window's remembered choices go to a folder of the test's own, never to the
        // user's settings.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
        app_ = std::make_unique<TApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }
    TApplication& app() { return *app_; }

  private:
    // Kept as members so they live as long as app_, which is built from them.
    int argc_ = 1;
    char name_[11] = "test_views";
    char* argv_[2] = {name_, nullptr};
    QTemporaryDir config_;
    std::unique_ptr<TApplication> app_;
};

// Registered during static initialization; gtest owns the object and runs SetUp only when tests
// actually run.
ApplicationEnvironment* const environment = static_cast<ApplicationEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment));

// Shared by every test, so that ReleaseSystemEntryPoints runs once for each bind, whichever of
// Install or TearDown comes first.
bool bound = false;

} // namespace

TApplication& App() {
    return environment->app();
}

host::Fault Fails(const std::string& entry, std::uint32_t status) {
    host::Fault f;
    f.entry = entry;
    f.status = status;
    return f;
}

void ViewTest::SetUp() {
    ProgramSettings().clear(); // each test starts from the window's first start
    App().ResetTerminated();
    // As in the program: each action of the user begins a new snapshot of the accounts.
    SetActionStartHandler([] { host::BeginSnapshot(); });
    Install(host::MakeDemoHost());
    // Each handler captures this, so TearDown clears all three before the fixture is destroyed.
    App().SetErrorHandler([this](const std::string& message) { errors.push_back(message); });
    Dialogs::SetMessageHandler([this](QWidget*, const QString& text, const QString& detail) {
        messages.push_back(text);
        messageDetails.push_back(detail);
    });
    Dialogs::SetSaveFileHandler([this](QWidget*, const SaveDialogRequest& request) {
        saveRequests.push_back(request);
        return saveAnswer;
    });
}

void ViewTest::TearDown() {
    App().SetErrorHandler(nullptr);
    Dialogs::SetMessageHandler(nullptr);
    Dialogs::SetSaveFileHandler(nullptr);
    // Override cursors stack, so this pops every one a test left behind.
    while (QApplication::overrideCursor() != nullptr)
        QApplication::restoreOverrideCursor();
    if (bound)
        ReleaseSystemEntryPoints();
    bound = false;
    host::Host::install(nullptr);
    SetLeadByteCodePage(932); // the default, for whatever runs next
}

void ViewTest::Install(std::unique_ptr<host::Host> newHost) {
    // The old host's bindings are released before it is replaced.
    if (bound)
        ReleaseSystemEntryPoints();
    // Read before the move, because newHost is empty afterwards.
    const unsigned codePage = newHost->machine.ansiCodePage;
    newHost->recordCalls = true; // view tests read the call log
    host::Host::install(std::move(newHost));
    // The lead-byte code page follows the host's ANSI code page (65001 for a UTF-8 host) and is
    // set before binding.
    SetLeadByteCodePage(codePage);
    BindSystemEntryPoints();
    bound = true;
}

std::vector<std::vector<std::string>> ViewTest::CallsTo(const std::string& entry) const {
    std::vector<std::vector<std::string>> found;
    for (const host::CallRecord& call : host::Host::current().calls())
        if (call.entry == entry)
            found.push_back(call.args);
    return found;
}

void Deliver(const std::function<void()>& action) {
    // A queued call posts a MetaCall event, and sendPostedEvents runs it right away, so the action
    // is finished when Deliver returns.
    QMetaObject::invokeMethod(&App(), action, Qt::QueuedConnection);
    QCoreApplication::sendPostedEvents(&App(), QEvent::MetaCall);
}

void Press(QAbstractButton* button) {
    Deliver([button] { button->click(); });
}

std::vector<std::string> Column(const TTreeList* list, int column) {
    std::vector<std::string> cells;
    // Hidden columns are still read here, unlike in Row.
    for (int i = 0; i < list->RowCount(); ++i)
        cells.push_back(TTreeList::CellText(list->Row(i), column));
    return cells;
}

std::vector<std::string> Row(const TTreeList* list, int row) {
    std::vector<std::string> cells;
    // With five columns and column 2 hidden, this gives four cells.
    for (int c = 0; c < list->columnCount(); ++c)
        if (!list->isColumnHidden(c))
            cells.push_back(TTreeList::CellText(list->Row(row), c));
    return cells;
}

void ClickHeader(TTreeList* list, int column) {
    QHeaderView* header = list->header();
    // The centre of the section, in viewport coordinates.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // Press carries LeftButton among the held buttons and release carries none, as a real
        // click does.
        QMouseEvent event(type, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(header->viewport(), &event);
    }
}

// The old folder is saved before the change, so the destructor can go back to it.
InDirectory::InDirectory(const QString& path) : previous_(QDir::currentPath()) {
    QDir::setCurrent(path);
}

InDirectory::~InDirectory() {
    QDir::setCurrent(previous_);
}

std::vector<std::string> FolderEntries(const QString& path) {
    std::vector<std::string> names;
    for (const QString& name :
         QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        names.push_back(name.toStdString());
    return names;
}

std::string ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    const QByteArray bytes = file.readAll();
    // Built with an explicit size, so NUL bytes inside the file are kept.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace viewtest
