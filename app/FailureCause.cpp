#include "app/FailureCause.h"

#include "accounts/NTCommon.h"
#include "app/CommandLine.h"
#include "app/TerminalText.h"
#include "platform/host/Host.h"
#include "platform/rtl/Notices.h"
#include "sysapi/AdvApi32.h"
#include "sysapi/NTException.h"
#include "views/AnsiText.h"

#include <QStringList>

#include <cstdlib>
#include <string>
#include <vector>

std::optional<QString> DirectoryCause(std::uint32_t status) {
    if ((status & 0xC0000000u) == 0xC0000000u)
        status = LsaNtStatusToWinError(static_cast<NTSTATUS>(status));
    switch (status) {
    case 1244: // ERROR_NOT_AUTHENTICATED
        return Tr(QT_TRANSLATE_NOOP(
            "Terminal", "The domain's directory needs a Kerberos ticket to be read, and "
                        "there is none: log on with kinit first."));
    case 1722: // RPC_S_SERVER_UNAVAILABLE: no answer, or a controller that stopped answering
    case 58:   // ERROR_BAD_NET_RESP
        return Tr(QT_TRANSLATE_NOOP("Terminal",
                                    "No domain controller answers, or it stopped answering."));
    case 1326: // ERROR_LOGON_FAILURE
    case 1331: // ERROR_ACCOUNT_DISABLED
        return Tr(QT_TRANSLATE_NOOP("Terminal", "The domain controller refused the logon."));
    case 0x80090325u: // SEC_E_UNTRUSTED_ROOT
        return Tr(
            QT_TRANSLATE_NOOP("Terminal", "The domain controller's certificate is not trusted."));
    default:
        return std::nullopt;
    }
}

namespace {

// What the stores note while the start-up question is asked is held back: a failure shows it
// as its detail, after the headline; a success passes it on as any other notice.
class THeldNotices {
  public:
    THeldNotices() : previous_(Notices::SetHandler({})) {}
    ~THeldNotices() { Notices::SetHandler(std::move(previous_)); }
    THeldNotices(const THeldNotices&) = delete;
    THeldNotices& operator=(const THeldNotices&) = delete;

    QString Text() const {
        QStringList lines;
        for (const std::string& text : collector_.Texts())
            lines << QString::fromUtf8(text);
        return lines.join(QLatin1Char('\n'));
    }
    void PassOn() const {
        if (previous_)
            for (const std::string& text : collector_.Texts())
                previous_(text);
    }

  private:
    Notices::Handler previous_;
    TNoticeCollector collector_;
};

TStartFailure NotDomainMember() {
    return {QStringLiteral("ドメイン環境でしか動きません"),
            Tr(host::Host::current().machine.notMemberDetail), kExitNotDomainMember};
}

} // namespace

std::variant<AnsiString, TStartFailure> FindStartDomain() {
    THeldNotices notices;
    try {
        AnsiString domain = GetCurrentDomainName();
        notices.PassOn();
        return domain;
    } catch (const ENTException& e) {
        if (const auto cause = DirectoryCause(static_cast<std::uint32_t>(e.ErrorCode))) {
            // The store names the server and the cause; the system's text only says its kind.
            const QString said = notices.Text();
            return TStartFailure{*cause, said.isEmpty() ? AnsiToQString(e.Message).trimmed() : said,
                                 kExitDirectory};
        }
    } catch (...) {
    }
    // Any other failure of the discovery means the same to the user; the detail says what
    // was read.
    notices.PassOn();
    return NotDomainMember();
}

QString AskedLocale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return QString::fromLocal8Bit(value);
    }
    return QStringLiteral("C");
}

QString LocaleNotInstalledText(const QString& locale) {
    const QString language = locale.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    const QString charset = locale.contains(QLatin1Char('.')) ? locale.section(QLatin1Char('.'), 1)
                                                              : QStringLiteral("UTF-8");
    return Tr(QT_TRANSLATE_NOOP(
                  "Terminal",
                  "UserGroupList: the locale \"%1\" is not installed on this computer. Install "
                  "the locales package (sudo apt-get install locales), then choose %1 in \"sudo "
                  "dpkg-reconfigure locales\", or make it with \"sudo localedef -i %2 -f %3 %1\"."))
        .arg(locale, language, charset);
}
