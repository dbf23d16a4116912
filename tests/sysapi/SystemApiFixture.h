#pragma once
// A simulated host with the entry points bound over it, released again after each test with
// a check that every buffer the host handed out came back through its own release routine.

#include "platform/host/DemoHost.h"
#include "platform/host/Host.h"
#include "platform/win/Kernel32.h"
#include "sysapi/SystemApi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// The demo host (PC-SOUMU01 in KAISHA, code page 932) as another OS family or version, with
// that family's standard libraries.
inline std::unique_ptr<host::Host> DemoHostAs(host::OsFamily family, std::uint32_t major) {
    auto h = host::MakeDemoHost();
    h->machine.family = family;
    h->machine.majorVersion = major;
    h->addStandardLibraries();
    return h;
}

// Every matching call of entry fails with status.
inline host::Fault FailEvery(const std::string& entry, std::uint32_t status) {
    host::Fault fault;
    fault.entry = entry;
    fault.status = status;
    return fault;
}

inline void RemoveExport(host::Host& h, const std::string& library, const std::string& name) {
    for (auto& lib : h.libraries) {
        if (lib.name == library)
            lib.exports.erase(name);
    }
}

inline void RemoveLibrary(host::Host& h, const std::string& library) {
    std::erase_if(h.libraries, [&](const host::Library& lib) { return lib.name == library; });
}

class SystemApiTest : public ::testing::Test {
  protected:
    void SetUp() override { UseHost(host::MakeDemoHost()); }

    void TearDown() override {
        ReleaseSystemEntryPoints();
        ExpectBuffersBalanced();
    }

    // Releases the current binding and binds afresh over h; the call log starts empty.
    void UseHost(std::unique_ptr<host::Host> h) {
        ReleaseSystemEntryPoints();
        h->recordCalls = true;  // these tests read the call log
        host::Host::install(std::move(h));
        BindSystemEntryPoints();
    }

    void UseDemoHost(host::OsFamily family, std::uint32_t major,
                     const std::function<void(host::Host&)>& tweak = {}) {
        auto h = DemoHostAs(family, major);
        if (tweak)
            tweak(*h);
        UseHost(std::move(h));
    }

    static host::Host& H() { return host::Host::current(); }

    static void ExpectBuffersBalanced() {
        auto& ledger = H().buffers();
        EXPECT_EQ(ledger.outstanding(), 0u) << "buffers left unreleased";
        EXPECT_EQ(ledger.wrongReleases(), 0u) << "buffers released with the wrong routine";
        EXPECT_EQ(ledger.unknownReleases(), 0u) << "releases of unknown buffers";
    }

    // Arguments of every logged call of entry, in call order; with index, only that argument.
    static std::vector<std::string> CallArgs(const std::string& entry, std::size_t index) {
        std::vector<std::string> args;
        for (const auto& call : H().calls()) {
            if (call.entry == entry && index < call.args.size())
                args.push_back(call.args[index]);
        }
        return args;
    }

    // Names looked up with GetProcAddress in library, in order.
    static std::vector<std::string> LookedUp(const std::string& library) {
        std::vector<std::string> names;
        for (const auto& call : H().calls()) {
            if (call.entry == "GetProcAddress" && call.args.at(0) == library) {
                names.push_back(call.args.at(1));
            }
        }
        return names;
    }
};

// Runs call and gives the ENTException it raised; fails the test when it raised none.
inline ENTException RaisedBy(const std::function<void()>& call) {
    try {
        call();
    } catch (const ENTException& e) {
        return e;
    }
    ADD_FAILURE() << "no ENTException was raised";
    return ENTException("(none)", -1);
}

} // namespace testsupport
