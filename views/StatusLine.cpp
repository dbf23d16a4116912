#include "views/StatusLine.h"

#include <QLabel>

void ShowNotices(QLabel* Status, const TNoticeCollector& Collected) {
    if (Collected.Texts().empty())
        return;
    QString text = Status->text();
    for (const std::string& notice : Collected.Texts())
        text += QStringLiteral("\n") + QString::fromStdString(notice);
    Status->setText(text);
    Status->setWordWrap(true);
}
