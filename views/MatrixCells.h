#pragma once
// Cells of the membership matrix that carry names from the directory.

#include "platform/rtl/SysUtils.h"

// The matrix file is opened in a spreadsheet straight away, and account names, group names
// and full names are chosen by whoever administers the directory. A cell beginning with =, +,
// -, @, a tab or a carriage return would be taken as a formula there, so such a cell gets a
// leading single quote, which spreadsheets show as text; the field rule then quotes it as it
// would any other value. Every other value is returned unchanged.
AnsiString SpreadsheetTextCell(const AnsiString& Value);
