#pragma once
// A view's status line also carries what its last read learnt without failing (see
// platform/rtl/Notices.h).

#include "platform/rtl/Notices.h"

class QLabel;

// Appends the collected notices to what the status line says; nothing when there are none.
void ShowNotices(QLabel* Status, const TNoticeCollector& Collected);
