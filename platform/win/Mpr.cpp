/*
 * Handles connecting to and disconnecting from a server's shares, working on the host's state.
 * Open connections live in the host's map, keyed by the upper-cased remote name and holding the
 * user each was made as. Adding a connection first checks for an injected fault, then resolves the
 * server and refuses a second user on the same server. It then checks the credentials, either
 * through the account store's own logon or against the server's list of IPC credentials.
 * Cancelling removes the map entry and logs the store off.
 */
#include "platform/win/Mpr.h"

#include "platform/win/HostAccess.h"
#include "platform/win/Kernel32.h"

#include <optional>

using win::H;
using win::WString;

namespace {

// "\\SERVER\IPC$" -> "SERVER"; empty when the name is not of that form.
WString ServerOfShare(const WString& remote)
{
    WString name = host::StripBackslashes(remote);
    auto slash = name.find(u'\\');
    // Besides the inner backslash, the original text must start with two backslashes. Text without
    // them gives empty, which the callers treat as a bad path.
    if (slash == WString::npos || remote.size() < 2 || remote[0] != u'\\' || remote[1] != u'\\') return {};
    return name.substr(0, slash);
}

WString NamePart(const WString& user)
{
    // "DOMAIN\name" gives "name"; text without a backslash is returned whole.
    auto slash = user.find(u'\\');
    return slash == WString::npos ? user : user.substr(slash + 1);
}

}  // namespace

DWORD WNetAddConnection2A(NETRESOURCEA* resource, LPCSTR lpPassword, LPCSTR lpUserName, DWORD dwFlags)
{
    WString remote = resource && resource->lpRemoteName ? win::FromAnsi(resource->lpRemoteName) : WString();
    WString user = lpUserName ? win::FromAnsi(lpUserName) : WString();
    WString password = lpPassword ? win::FromAnsi(lpPassword) : WString();
    H().logCall("WNetAddConnection2A", {win::ToUtf8(remote), win::ToUtf8(user), std::to_string(dwFlags)});
    WString serverName = ServerOfShare(remote);
    // Faults are checked before any validation, with the server and user they may be set for.
    if (auto fault = H().faultFor("WNetAddConnection2A", serverName, {}, user)) return *fault;
    if (!resource || serverName.empty()) return ERROR_BAD_NETPATH;
    DWORD status;
    host::Server* server = win::ResolveServer(serverName, status);
    // A server without an account database (ERROR_ACCESS_DENIED) still connects, with no store.
    // Every other resolution failure is reported as a bad path.
    if (!server && status != ERROR_ACCESS_DENIED) return ERROR_BAD_NETPATH;
    // One server, one set of credentials: a connection to any of its shares under another
    // user is a conflict.
    const WString prefix = host::UpperAscii(u"\\\\" + serverName + u"\\");
    for (const auto& [name, connectedAs] : H().connections) {
        // Any share on the same server counts, compared through the upper-cased prefix. The same
        // user may connect again.
        if (name.starts_with(prefix) && !host::SameName(connectedAs, user)) return ERROR_SESSION_CREDENTIAL_CONFLICT;
    }
    // A store that lives elsewhere checks the credentials by logging on to its server.
    std::optional<DWORD> storeLogon;
    // An empty user skips both credential checks. When there is no server or the store gives no
    // answer, the server's IPC credential list decides.
    if (server && !user.empty()) storeLogon = server->accounts->logOn(user, password);
    if (storeLogon) {
        if (*storeLogon != NO_ERROR) return *storeLogon;
    } else if (!user.empty()) {
        const auto& credentials = H().findServer(serverName)->ipcCredentials;
        bool known = false;
        for (const auto& [name, pass] : credentials) {
            // A listed name may match the whole user or its part after the backslash. Passwords
            // must match exactly.
            if ((host::SameName(name, user) || host::SameName(name, NamePart(user))) && pass == password) known = true;
        }
        if (!known) return ERROR_LOGON_FAILURE;
    }
    // Reconnecting to the same share replaces the user recorded for it.
    H().connections[host::UpperAscii(remote)] = user;
    return NO_ERROR;
}

DWORD WNetCancelConnection2A(LPCSTR lpName, DWORD dwFlags, BOOL fForce)
{
    WString remote = lpName ? win::FromAnsi(lpName) : WString();
    H().logCall("WNetCancelConnection2A", {win::ToUtf8(remote), std::to_string(dwFlags), std::to_string(fForce)});
    if (auto fault = H().faultFor("WNetCancelConnection2A", ServerOfShare(remote))) return *fault;
    // The name is upper-cased before the lookup, the same way it was stored. The flags and the
    // force argument are only logged.
    if (!H().connections.erase(host::UpperAscii(remote))) return ERROR_NOT_CONNECTED;
    DWORD status;
    // The store is logged off once the entry is gone. If the server does not resolve, this step is
    // skipped and the call still succeeds.
    if (host::Server* server = win::ResolveServer(ServerOfShare(remote), status)) server->accounts->logOff();
    return NO_ERROR;
}
