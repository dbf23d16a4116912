// The program run against the throw-away domain controller when its directory cannot be read:
// each cause gives one message and one exit status, with or without a window, whether the
// controller came from a host description or from this computer's configuration (krb5.conf's
// realm and its controllers in DNS). Run inside the controller's namespace by
// scripts/dc/with-dc.sh.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString Variable(const char* name) {
    return qEnvironmentVariable(name);
}

// A server that takes connections and never answers.
class FrozenServer {
  public:
    FrozenServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            listen(fd_, 16) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            ADD_FAILURE() << "no listening socket";
        port_ = ntohs(address.sin_port);
    }
    ~FrozenServer() {
        if (fd_ >= 0)
            close(fd_);
    }
    FrozenServer(const FrozenServer&) = delete;
    FrozenServer& operator=(const FrozenServer&) = delete;
    int Port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

class ProgramAgainstTheDirectory : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"UGL_DC_URI", "UGL_DC_LDAPS_URI", "UGL_DC_CA_FILE",
                                 "UGL_DC_WRONG_CA_FILE", "UGL_DC_USER", "KRB5_CONFIG"})
            if (Variable(name).isEmpty())
                GTEST_FAIL() << name << " is not set: run through scripts/dc/with-dc.sh";
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override {
        for (const auto& [realm, port] : records)
            AddControllerRecord(realm, port, false);
    }

    QString Write(const QString& name, const QByteArray& text) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    }
    // A workstation of EXAMPLE whose controller DC1 is the directory at `uri`.
    QString Describe(const QString& name, const QString& uri, const QString& caFile,
                     const QString& more = {}) {
        return Write(name, QStringLiteral(R"({
  "machine": {"computerName": "WS01", "domainName": "EXAMPLE", "dcName": "DC1"},
  "servers": [
    {"name": "DC1", "directory": {"uri": "%1", "caFile": "%2"%3}},
    {"name": "WS01", "domainSid": "S-1-5-21-7-8-9"}
  ]
})")
                               .arg(uri, caFile, more)
                               .toUtf8());
    }
    // A krb5.conf naming `realm` as this computer's domain.
    QString Realm(const QString& realm) {
        return Write(realm.toLower() + ".krb5.conf",
                     QStringLiteral("[libdefaults]\n    default_realm = %1\n").arg(realm).toUtf8());
    }
    // The controller record of `realm` (a name under the test domain), as DNS gives it to
    // this computer: dc1.example.test on `port`.
    void AddControllerRecord(const QString& realm, int port, bool add = true) {
        const QString prefix = realm.toLower().section('.', 0, 0);
        QProcess tool;
        tool.start("samba-tool",
                   {"dns", add ? "add" : "delete", "127.0.0.1", "example.test",
                    "_ldap._tcp.dc._msdcs." + prefix, "SRV",
                    QStringLiteral("dc1.example.test %1 0 100").arg(port), "-U",
                    Variable("UGL_DC_USER"), "--password", Variable("UGL_DC_PASSWORD")});
        ASSERT_TRUE(tool.waitForFinished(60000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        if (add)
            records.emplace_back(realm, port);
    }
    QStringList Written() const {
        return QDir(dir.path()).entryList({"*.txt", "*.csv"}, QDir::Files);
    }

    QTemporaryDir dir;
    std::vector<std::pair<QString, int>> records;
};

TEST_F(ProgramAgainstTheDirectory, EachCauseHasOneMessageAndStatusWhereverTheControllerCameFrom) {
    const QString emptyCache = "FILE:" + Write("empty.cc", {});
    FrozenServer frozen;
    // Port 1 is closed: nobody answers there.
    AddControllerRecord("UNREACHABLE.EXAMPLE.TEST", 1);
    AddControllerRecord(QStringLiteral("FROZEN%1.EXAMPLE.TEST").arg(frozen.Port()), frozen.Port());

    struct Source {
        const char* what;
        QStringList args;
        std::map<QString, QString> env;
        QString server; // the detail names the server that was tried
    };
    struct Cause {
        const char* what;
        QString message;
        std::vector<Source> sources;
    };
    const QString noAnswer =
        QStringLiteral("No domain controller answers, or it stopped answering.");
    const std::map<QString, QString> noTicket{{"KRB5CCNAME", emptyCache}};
    const QString frozenUri = QStringLiteral("ldap://dc1.example.test:%1").arg(frozen.Port());
    const Cause causes[] = {
        {"no Kerberos ticket",
         QStringLiteral("The domain's directory needs a Kerberos ticket to be read, and there is "
                        "none: log on with kinit first."),
         {{"a host description",
           {Describe("ok.json", Variable("UGL_DC_URI"), Variable("UGL_DC_CA_FILE"))},
           noTicket,
           Variable("UGL_DC_URI")},
          {"this computer", {}, noTicket, Variable("UGL_DC_URI")}}},
        {"an unreachable controller",
         noAnswer,
         {{"a host description",
           {Describe("closed.json", "ldap://127.0.0.1:1", Variable("UGL_DC_CA_FILE"))},
           {},
           "ldap://127.0.0.1:1"},
          {"this computer",
           {},
           {{"KRB5_CONFIG", Realm("UNREACHABLE.EXAMPLE.TEST")}},
           "ldap://dc1.example.test:1"}}},
        {"a frozen controller",
         noAnswer,
         {{"a host description",
           {Describe("frozen.json", frozenUri, Variable("UGL_DC_CA_FILE"), R"(, "timeout": 2)")},
           {},
           frozenUri},
          {"this computer",
           {},
           {{"KRB5_CONFIG", Realm(QStringLiteral("FROZEN%1.EXAMPLE.TEST").arg(frozen.Port()))}},
           frozenUri}}},
        // This computer's controllers are read with a Kerberos bind without TLS; a
        // certificate matters only to a host description's ldaps:// or a logon with a
        // password (the directory store tests show that one's status).
        {"an untrusted certificate",
         QStringLiteral("The domain controller's certificate is not trusted."),
         {{"a host description",
           {Describe("wrong-ca.json", Variable("UGL_DC_LDAPS_URI"),
                     Variable("UGL_DC_WRONG_CA_FILE"))},
           {},
           Variable("UGL_DC_LDAPS_URI")}}},
    };
    for (const Cause& cause : causes) {
        for (const Source& source : cause.sources) {
            for (const bool window : {false, true}) {
                SCOPED_TRACE(std::string(cause.what) + ", " + source.what +
                             (window ? ", in the window" : ", exported"));
                QStringList args = source.args;
                std::map<QString, QString> env = source.env;
                if (window) {
                    env["QT_QPA_PLATFORM"] = "offscreen";
                    env["UGL_NO_DIALOGS"] = "1";
                } else {
                    args << "--user-list"
                         << "u.txt"
                         << "--matrix"
                         << "m.csv";
                }
                const Outcome run = RunProgram(args, env, dir.path());
                EXPECT_EQ(run.status, 6) << run.err.toStdString();
                const QStringList lines = run.err.split('\n');
                // The headline first (the toolkit may note things of its own before it in the
                // window), then what the store said.
                const qsizetype headline = lines.indexOf(cause.message);
                EXPECT_GE(headline, 0) << run.err.toStdString();
                EXPECT_TRUE(lines.mid(headline + 1).join('\n').contains(source.server))
                    << run.err.toStdString();
                EXPECT_FALSE(run.err.contains(QStringLiteral("ドメイン環境でしか動きません")))
                    << run.err.toStdString();
                EXPECT_TRUE(Written().isEmpty()) << Written().join(' ').toStdString();
            }
        }
    }
}

} // namespace
