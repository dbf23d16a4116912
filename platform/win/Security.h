#pragma once
// The one security function the program imports directly instead of binding it by name.

#include "platform/win/WinTypes.h"

BOOL CopySid(DWORD nDestinationSidLength, PSID pDestinationSid, PSID pSourceSid);
