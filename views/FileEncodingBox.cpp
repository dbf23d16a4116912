/*
 * A combo box offering three file encodings, each item carrying the encoding's name as its data.
 * The choice is read from the program settings under the given key, and each later change is
 * written back there.
 */
#include "views/FileEncodingBox.h"

#include "views/Settings.h"

TFileEncodingBox::TFileEncodingBox(QString SettingsKey, QWidget* parent)
    : QComboBox(parent), key_(std::move(SettingsKey)) {
    addItem(QStringLiteral("CP932 (Shift_JIS)"), FileEncodingName(TFileEncoding::Cp932));
    addItem(QStringLiteral("UTF-8"), FileEncodingName(TFileEncoding::Utf8));
    addItem(QStringLiteral("UTF-8 (BOM付き)"), FileEncodingName(TFileEncoding::Utf8Bom));
    setToolTip(QStringLiteral("書き出すファイルの文字コード。表計算ソフトで開くなら CP932 か "
                              "UTF-8 (BOM付き)"));

    const QString stored = ProgramSettings().value(key_).toString();
    const auto chosen = FileEncodingFromName(stored.toStdString());
    // A missing or unknown stored name falls back to the system encoding. This runs before the
    // connection below, so the starting choice is not written to the settings.
    SetEncoding(chosen.value_or(SystemFileEncoding()));
    connect(this, &QComboBox::currentIndexChanged, this,
            [this] { ProgramSettings().setValue(key_, currentData().toString()); });
}

TFileEncoding TFileEncodingBox::Encoding() const {
    return FileEncodingFromName(currentData().toString().toStdString())
        .value_or(TFileEncoding::System);
}

void TFileEncodingBox::SetEncoding(TFileEncoding Encoding) {
    const int index = findData(QString::fromLatin1(FileEncodingName(Encoding)));
    if (index >= 0)
        setCurrentIndex(index);
}
