#pragma once
// The system interface layer in one include: bound entry points, operating-system tests, text
// marshalling, errors and the SID store.

#include "sysapi/AdvApi32.h"
#include "sysapi/NTException.h"
#include "sysapi/NetApi32.h"
#include "sysapi/ObjList.h"
#include "sysapi/SidStore.h"
#include "sysapi/Windows2000.h"
#include "sysapi/wtsapi32.h"
