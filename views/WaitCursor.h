#pragma once
// Shows the wait cursor while a synchronous read runs; the cursor comes back however the
// read ends, errors included.

#include <QApplication>
#include <QCursor>

class TWaitCursor {
  public:
    TWaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};
