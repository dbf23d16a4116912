// Per-user terminal-services configuration.

#include "platform/win/EntryPoints.h"
#include "platform/win/HostAccess.h"
#include "platform/win/Kernel32.h"

#include <cstring>
#include <string>

namespace win {
namespace {

// The six classes listed here are exchanged as UTF-16 text ending in a zero unit; every other
// accepted class is a 4-byte number held in config->number.
bool IsTextClass(WTS_CONFIG_CLASS c)
{
    switch (c) {
    case WTSUserConfigInitialProgram:
    case WTSUserConfigWorkingDirectory:
    case WTSUserConfigModemCallbackPhoneNumber:
    case WTSUserConfigTerminalServerProfilePath:
    case WTSUserConfigTerminalServerHomeDir:
    case WTSUserConfigTerminalServerHomeDirDrive: return true;
    default: return false;
    }
}

// The configuration of a user on a server, or null with the last error set. A write also
// needs a store that takes writes.
std::optional<host::TerminalConfig> ConfigOf(const char* entry, LPWSTR pServerName, LPWSTR pUserName,
                                             WTS_CONFIG_CLASS c, bool& succeedEmpty, host::AccountDatabase** store)
{
    WString server = pServerName ? WString(pServerName) : WString();
    WString user = pUserName ? WString(pUserName) : WString();
    // Every call is logged with server, user and class before any check, so failed calls appear in
    // the log too.
    H().logCall(entry, {ToUtf8(server), ToUtf8(user), std::to_string(c)});
    succeedEmpty = false;
    // A fault configured for this entry, server and user wins over every later check: fault 0
    // makes the caller succeed with empty output, any other value becomes the last error.
    if (auto fault = H().faultFor(entry, server, {}, user)) {
        if (*fault == 0) {
            succeedEmpty = true;
        } else {
            SetLastError(*fault);
        }
        return std::nullopt;
    }
    // Casting to DWORD turns a negative class into a large value, so it is rejected along with any
    // class past the home-directory drive.
    if (static_cast<DWORD>(c) > WTSUserConfigTerminalServerHomeDirDrive) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    DWORD status;
    host::Server* s = ResolveServer(server, status);
    if (!s) {
        SetLastError(status);
        return std::nullopt;
    }
    // Only writers pass store; a read-only database refuses them with ERROR_ACCESS_DENIED before
    // the user is looked up, and *store is set whenever a configuration is returned.
    if (store) {
        if (s->accounts->readOnly()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return std::nullopt;
        }
        *store = s->accounts.get();
    }
    auto config = s->accounts->terminalConfig(user);
    if (!config) SetLastError(NERR_UserNotFound);
    return config;
}

BOOL WTSQueryUserConfigWImpl(LPWSTR pServerName, LPWSTR pUserName, WTS_CONFIG_CLASS c, LPWSTR* ppBuffer,
                             DWORD* pBytesReturned)
{
    // Outputs are cleared first, so every failing or faulted path leaves a null buffer and 0
    // bytes.
    if (ppBuffer) *ppBuffer = nullptr;
    if (pBytesReturned) *pBytesReturned = 0;
    bool succeedEmpty;
    auto config = ConfigOf("WTSQueryUserConfigW", pServerName, pUserName, c, succeedEmpty, nullptr);
    if (succeedEmpty) return TRUE;
    if (!config) return FALSE;
    if (!ppBuffer || !pBytesReturned) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (IsTextClass(c)) {
        const WString& text = config->text[c];
        // The byte count includes the terminator: text "abc" gives (3 + 1) * 2 = 8 bytes.
        DWORD bytes = static_cast<DWORD>((text.size() + 1) * 2);
        // The block goes back through WTSFreeMemory, which releases it under the same releaser.
        auto block = static_cast<LPWSTR>(AllocTracked(bytes, host::Releaser::WTSFreeMemory));
        std::memcpy(block, text.c_str(), bytes);
        *ppBuffer = block;
        *pBytesReturned = bytes;
    } else {
        auto block = AllocTracked(4, host::Releaser::WTSFreeMemory);
        std::memcpy(block, &config->number[c], 4);
        *ppBuffer = static_cast<LPWSTR>(block);
        *pBytesReturned = 4;
    }
    return TRUE;
}

BOOL WTSSetUserConfigWImpl(LPWSTR pServerName, LPWSTR pUserName, WTS_CONFIG_CLASS c, LPWSTR pBuffer,
                           DWORD DataLength)
{
    bool succeedEmpty;
    host::AccountDatabase* store = nullptr;
    auto config = ConfigOf("WTSSetUserConfigW", pServerName, pUserName, c, succeedEmpty, &store);
    if (succeedEmpty) return TRUE;
    if (!config) return FALSE;
    if (!pBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (IsTextClass(c)) {
        // DataLength counts bytes, so an odd count drops the last byte, and text stops at the
        // first zero unit: 10 bytes holding "ab", a zero and two more units store "ab".
        WString text(pBuffer, DataLength / 2);
        auto zero = text.find(u'\0');
        if (zero != WString::npos) text.resize(zero);
        config->text[c] = text;
    } else {
        if (DataLength != 4) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        std::memcpy(&config->number[c], pBuffer, 4);
    }
    WString user = pUserName ? WString(pUserName) : WString();
    // The edited configuration reaches the account database only here; a false result from the
    // store is reported as NERR_UserNotFound.
    if (!store->setTerminalConfig(user, *config)) {
        SetLastError(NERR_UserNotFound);
        return FALSE;
    }
    return TRUE;
}

void WTSFreeMemoryImpl(PVOID pMemory)
{
    H().logCall("WTSFreeMemory");
    // A null pointer is only logged.
    if (pMemory) FreeTracked(pMemory, host::Releaser::WTSFreeMemory);
}

}  // namespace

std::vector<ExportEntry> WtsApiExports()
{
    // The query and set entries run inside Guarded with StoreFailureAsLastError; the free entry is
    // exported bare.
    return {
        {"WTSFreeMemory", AsProc<PFN_WTSFreeMemory>(&WTSFreeMemoryImpl)},
        {"WTSQueryUserConfigW", AsProc<PFN_WTSQueryUserConfigW>(&Guarded<&WTSQueryUserConfigWImpl, &StoreFailureAsLastError>::Call)},
        {"WTSSetUserConfigW", AsProc<PFN_WTSSetUserConfigW>(&Guarded<&WTSSetUserConfigWImpl, &StoreFailureAsLastError>::Call)},
    };
}

}  // namespace win
