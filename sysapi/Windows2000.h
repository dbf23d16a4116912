#pragma once
// The SID text conversions of the security library, present from NT 5 on. Elsewhere the
// group binds "radmin32.dll" and its calls raise the unbound-call error, which asks
// "Not Windows 2000?".

#include "platform/win/WinTypes.h"

BOOL ConvertSidToStringSidW(PSID Sid, LPWSTR* StringSid);
BOOL ConvertStringSidToSidW(LPCWSTR StringSid, PSID* Sid);
