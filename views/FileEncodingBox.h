#pragma once
// The choice of encoding beside a view's save button, remembered between runs. It starts at
// what the system's code page writes, so that a file saved without a look at it is the same
// as before there was a choice.

#include "membership/FileEncoding.h"

#include <QComboBox>
#include <QString>

class TFileEncodingBox : public QComboBox {
    Q_OBJECT
  public:
    // SettingsKey: where the choice is kept in the program's settings.
    explicit TFileEncodingBox(QString SettingsKey, QWidget* parent = nullptr);

    TFileEncoding Encoding() const;
    void SetEncoding(TFileEncoding Encoding);

  private:
    QString key_;
};
