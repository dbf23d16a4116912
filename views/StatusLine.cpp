/*
 * Adds each collected notice to the label's text once, skipping lines it already shows, and wraps
 * the multi-line result.
 */
#include "views/StatusLine.h"

#include <QLabel>

void ShowNotices(QLabel* Status, const TNoticeCollector& Collected) {
    if (Collected.Texts().empty())
        return;
    QString text = Status->text();
    for (const std::string& notice : Collected.Texts()) {
        const QString line = QString::fromStdString(notice);
        if (!text.split(QLatin1Char('\n')).contains(line))
            text += QStringLiteral("\n") + line;
    }
    Status->setText(text);
    Status->setWordWrap(true);
}
