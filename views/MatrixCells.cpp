/*
 * Quotes a directory-supplied cell whose first character a spreadsheet would read as a formula.
 */
#include "views/MatrixCells.h"

AnsiString SpreadsheetTextCell(const AnsiString& Value) {
    if (Value.empty())
        return Value;
    switch (Value.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return '\'' + Value;
    default:
        return Value;
    }
}
