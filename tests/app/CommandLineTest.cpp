// The logger's command line: the address rule, option over environment,
// the roster file, refusals with status 2, and the built program answering
// --help, --version, a bad address and a mistyped roster without any display.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "../TestPrinters.h"
#include "../logging/TestFiles.h"
#include "ExitStatus.h"
#include "RosterFile.h"
#include "RunSettings.h"

namespace tarnwick::test {
namespace {

using Outcome = RunCommandLine::Outcome;

// The arguments against an environment holding only the three variables given.
RunCommandLine parseCommandLine(const QStringList& arguments, const QString& adapter,
                                const QString& compiled, const QString& roster = {},
                                const QString& mqtt = {}) {
    return parseRunSettings(
        arguments,
        [&](const char* name) {
            const QLatin1String variable(name);
            if (variable == QLatin1String(kAdapterVariable)) return adapter;
            if (variable == QLatin1String(kRosterVariable)) return roster;
            if (variable == QLatin1String(kMqttVariable)) return mqtt;
            return QString();
        },
        compiled);
}

const QString kCompiled = QStringLiteral("127.0.0.1:8642");

TEST(CommandLineTest, AdapterAddressRule) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"192.168.1.50", true},
        {"0.0.0.0", true},
        {"255.255.255.255:65535", true},
        {"10.0.0.1:1", true},
        {"127.0.0.1:8642", true},
        {"", false},
        {"256.1.1.1", false},
        {"1.2.3", false},
        {"1.2.3.4.5", false},
        {"01.2.3.4", false},
        {"1.2.3.4:", false},
        {"1.2.3.4:0", false},
        {"1.2.3.4:65536", false},
        {"1.2.3.4:123456", false},
        {" 1.2.3.4", false},
        {"1.2.3.4 ", false},
        {"adapter.local:80", false},
        {"1.2.3.4/1Wire", false},
        {"::1", false},
        {"1.2.3.-4", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isAdapterAddress(QString::fromLatin1(c.text)), c.valid) << c.text;
}

TEST(CommandLineTest, OptionEnvironmentAndDefault) {
    const struct {
        QStringList arguments;
        const char* environment;
        Outcome outcome;
        const char* address;  // for Run
        const char* said;     // part of the message otherwise
    } cases[] = {
        {{}, "", Outcome::Run, "127.0.0.1:8642", nullptr},
        {{}, "10.0.0.2", Outcome::Run, "10.0.0.2", nullptr},
        {{"--adapter", "10.0.0.3"}, "10.0.0.2", Outcome::Run, "10.0.0.3", nullptr},
        {{"--adapter=10.0.0.3:80"}, "", Outcome::Run, "10.0.0.3:80", nullptr},
        // The option wins, so a bad environment value does not matter then.
        {{"--adapter", "10.0.0.3"}, "not-an-address", Outcome::Run, "10.0.0.3", nullptr},
        {{"--adapter", "1.1.1.1", "--adapter", "10.0.0.4"}, "", Outcome::Run, "10.0.0.4", nullptr},
        // Qt's own options are left for the application object.
        {{"-platform", "offscreen", "--adapter", "10.0.0.5"},
         "",
         Outcome::Run,
         "10.0.0.5",
         nullptr},
        {{"--adapter", "300.0.0.1"},
         "10.0.0.2",
         Outcome::Refuse,
         nullptr,
         "invalid adapter address \"300.0.0.1\" from --adapter"},
        {{"--adapter", ""},
         "",
         Outcome::Refuse,
         nullptr,
         "invalid adapter address \"\" from --adapter"},
        {{},
         "10.0.0.2:99999",
         Outcome::Refuse,
         nullptr,
         "invalid adapter address \"10.0.0.2:99999\" from TARNWICK_ADAPTER"},
        {{"--adapter"}, "", Outcome::Refuse, nullptr, "Missing value after '--adapter'"},
        {{"--frobnicate"}, "", Outcome::Refuse, nullptr, "Unknown option 'frobnicate'"},
        {{"10.0.0.6"}, "", Outcome::Refuse, nullptr, "unexpected argument \"10.0.0.6\""},
        {{"--version"}, "bad", Outcome::ShowText, nullptr, "tarnwick 1.0.0\n"},
        {{"-h"}, "", Outcome::ShowText, nullptr, "--adapter <ADDRESS>"},
    };
    for (const auto& c : cases) {
        const QStringList arguments = QStringList{QStringLiteral("tarnwick")} + c.arguments;
        const RunCommandLine result =
            parseCommandLine(arguments, QString::fromLatin1(c.environment), kCompiled);
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString() + " / " + c.environment);
        ASSERT_EQ(result.outcome, c.outcome) << result.message.toStdString();
        if (c.outcome == Outcome::Run) {
            EXPECT_EQ(result.settings.adapterAddress, QString::fromLatin1(c.address));
        } else {
            EXPECT_EQ(result.exitStatus, c.outcome == Outcome::Refuse ? kUsageExitStatus : 0);
            EXPECT_TRUE(result.message.contains(QString::fromLatin1(c.said)))
                << result.message.toStdString();
        }
    }
}

QString writeRoster(const QTemporaryDir& dir, const char* name, const QByteArray& text) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    return writeAll(path, text) ? path : QString();
}

TEST(CommandLineTest, RosterFromOptionEnvironmentOrCompiled) {
    QTemporaryDir dir;
    const QString five = writeRoster(dir, "five.conf",
                                     "9C000000B4A89828, Freezer\n06000000A4EC7428\n"
                                     "B900000027CA8F28\nE6000000B4E6AC28\n6E00000027CD1E28\n");
    const QString one = writeRoster(dir, "one.conf", "06000000A4EC7428, Loft, 0.5\n");
    const QString typo =
        writeRoster(dir, "typo.conf", "# mine\n9C000000B4A89828\n06000000A4EC7429\n");
    const QStringList program{QStringLiteral("tarnwick")};

    EXPECT_EQ(parseCommandLine(program, {}, kCompiled).settings.roster.describe(),
              "compiled-in roster, 16 sensors");
    EXPECT_EQ(parseCommandLine(program, {}, kCompiled, five).settings.roster.describe(),
              "roster " + five + ", 5 sensors");
    const RunCommandLine both =
        parseCommandLine(program + QStringList{"--roster", one}, {}, kCompiled, five);
    ASSERT_EQ(both.settings.roster.sensors().size(), 1u);
    EXPECT_EQ(both.settings.roster.sensors()[0].name, "Loft");
    EXPECT_EQ(both.settings.roster.sensors()[0].offsetMilliCelsius, 500);

    const RunCommandLine refused =
        parseCommandLine(program + QStringList{"--roster", typo}, {}, kCompiled, five);
    EXPECT_EQ(refused.outcome, Outcome::Refuse);
    EXPECT_EQ(refused.exitStatus, kUsageExitStatus);
    EXPECT_TRUE(refused.message.startsWith("tarnwick: " + typo +
                                           ":3: ROM code 06000000A4EC7429 does not check"))
        << refused.message.toStdString();
    EXPECT_TRUE(parseCommandLine(program, {}, kCompiled, dir.filePath("gone.conf"))
                    .message.contains("(named by TARNWICK_ROSTER): No such file"));
}

// --log names the file from the folder the program starts in; --headless
// needs it; --sync-interval is in whole seconds.
TEST(CommandLineTest, LogHeadlessAndSyncInterval) {
    const struct {
        QStringList arguments;
        Outcome outcome;
        QString logFile;   // for Run
        bool headless;     // for Run
        const char* said;  // part of the message otherwise
        qint64 syncMs = 10'000;
    } cases[] = {
        {{}, Outcome::Run, {}, false, nullptr},
        {{"--log", "/var/log/t.log"}, Outcome::Run, "/var/log/t.log", false, nullptr},
        {{"--log", "logs/../t.log"},
         Outcome::Run,
         QDir::current().filePath("t.log"),
         false,
         nullptr},
        {{"--headless", "--log=t.log"},
         Outcome::Run,
         QDir::current().filePath("t.log"),
         true,
         nullptr},
        {{"--log", "a.log", "--log", "/b.log"}, Outcome::Run, "/b.log", false, nullptr},
        {{"--headless"}, Outcome::Refuse, {}, false, "tarnwick: --headless needs --log FILE"},
        {{"--log="}, Outcome::Refuse, {}, false, "tarnwick: --log needs a file name"},
        {{"--log"}, Outcome::Refuse, {}, false, "Missing value after '--log'"},
        {{"--sync-interval", "60"}, Outcome::Run, {}, false, nullptr, 60'000},
        {{"--sync-interval=3600"}, Outcome::Run, {}, false, nullptr, 3'600'000},
        {{"--sync-interval", "0"},
         Outcome::Refuse,
         {},
         false,
         "--sync-interval takes whole seconds from 1 to 3600, not \"0\""},
        {{"--sync-interval", "3601"}, Outcome::Refuse, {}, false, "not \"3601\""},
        {{"--sync-interval", "1.5"}, Outcome::Refuse, {}, false, "not \"1.5\""},
    };
    for (const auto& c : cases) {
        const QStringList arguments = QStringList{QStringLiteral("tarnwick")} + c.arguments;
        const RunCommandLine result = parseCommandLine(arguments, {}, kCompiled);
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        ASSERT_EQ(result.outcome, c.outcome) << result.message.toStdString();
        if (c.outcome == Outcome::Run) {
            EXPECT_EQ(result.settings.logFile, QDir::cleanPath(c.logFile));
            EXPECT_EQ(result.settings.headless, c.headless);
            EXPECT_EQ(result.settings.syncIntervalMs, c.syncMs);
        } else {
            EXPECT_EQ(result.exitStatus, kUsageExitStatus);
            EXPECT_TRUE(result.message.contains(QString::fromLatin1(c.said)))
                << result.message.toStdString();
        }
    }
}

// --metrics, else TARNWICK_METRICS: a port, on 127.0.0.1 unless an address
// is given; a value that is not one is refused, named by where it came from.
TEST(CommandLineTest, MetricsFromOptionOrEnvironment) {
    const struct {
        QStringList arguments;
        const char* environment;
        std::optional<MetricsAddress> address;
        const char* said;
    } cases[] = {
        {{}, "", std::nullopt, nullptr},
        {{}, "9101", MetricsAddress{"127.0.0.1", 9101}, nullptr},
        {{"--metrics", "0.0.0.0:9102"}, "9101", MetricsAddress{"0.0.0.0", 9102}, nullptr},
        {{"--metrics=[::1]:9103"}, "", MetricsAddress{"::1", 9103}, nullptr},
        {{"--metrics", "localhost:9101"},
         "",
         std::nullopt,
         "tarnwick: --metrics takes [ADDRESS:]PORT"},
        {{}, "70000", std::nullopt, "tarnwick: TARNWICK_METRICS takes [ADDRESS:]PORT"},
    };
    for (const auto& c : cases) {
        const QStringList arguments = QStringList{QStringLiteral("tarnwick")} + c.arguments;
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const RunCommandLine result = parseRunSettings(arguments, [&](const char* name) {
            return QLatin1String(name) == QLatin1String(kMetricsVariable)
                       ? QString::fromLatin1(c.environment)
                       : QString();
        });
        if (!c.said) {
            ASSERT_EQ(result.outcome, Outcome::Run) << result.message.toStdString();
            EXPECT_EQ(result.settings.metrics, c.address);
        } else {
            EXPECT_EQ(result.outcome, Outcome::Refuse);
            EXPECT_EQ(result.exitStatus, kUsageExitStatus);
            EXPECT_TRUE(result.message.contains(QLatin1String(c.said)))
                << result.message.toStdString();
        }
    }
}

TEST(CommandLineTest, BrokerFromOptionOrEnvironment) {
    QTemporaryDir dir;
    QFile login(dir.filePath("login"));
    ASSERT_TRUE(login.open(QIODevice::WriteOnly));
    login.write("username=logger\npassword=s3cret\n");
    login.close();
    ASSERT_TRUE(login.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    const QStringList program{QStringLiteral("tarnwick")};
    const auto parse = [&](const QStringList& arguments, const QString& environment = {}) {
        return parseCommandLine(program + arguments, {}, kCompiled, {}, environment);
    };

    EXPECT_FALSE(parse({}).settings.broker);
    const RunCommandLine fromEnvironment = parse({}, "mqtts://broker.lan");
    ASSERT_TRUE(fromEnvironment.settings.broker);
    EXPECT_EQ(fromEnvironment.settings.broker->describe(), "mqtts://broker.lan:8883");
    EXPECT_FALSE(fromEnvironment.settings.broker->discovery);

    const RunCommandLine all = parse(
        {"--mqtt", "mqtt://127.0.0.1:1884", "--mqtt-prefix", "home/cellar", "--mqtt-discovery",
         "--mqtt-credentials", login.fileName(), "--mqtt-expire-after", "600"},
        "mqtts://broker.lan");
    ASSERT_TRUE(all.settings.broker) << all.message.toStdString();
    EXPECT_EQ(all.settings.broker->describe(), "mqtt://127.0.0.1:1884");
    EXPECT_EQ(all.settings.broker->prefix, "home/cellar");
    EXPECT_TRUE(all.settings.broker->discovery);
    EXPECT_EQ(all.settings.broker->username, "logger");
    EXPECT_EQ(all.settings.broker->password, "s3cret");
    EXPECT_EQ(all.settings.broker->expireAfterSeconds, 600);
    EXPECT_EQ(fromEnvironment.settings.broker->expireAfterSeconds, 0);

    ASSERT_TRUE(login.setPermissions(login.permissions() | QFile::ReadOther));
    const struct {
        QStringList arguments;
        const char* environment;
        const char* said;
    } refusals[] = {
        {{}, "http://broker", "invalid broker URL \"http://broker\" from TARNWICK_MQTT"},
        {{"--mqtt", "broker"}, "", "from --mqtt"},
        {{"--mqtt-discovery"}, "", "need a broker"},
        {{"--mqtt-expire-after", "60"}, "", "need a broker"},
        {{"--mqtt", "mqtt://broker", "--mqtt-expire-after", "1m"}, "", "not \"1m\""},
        {{"--mqtt", "mqtt://broker", "--mqtt-expire-after=-5"}, "", "0 (never) to 86400"},
        {{"--mqtt", "mqtt://broker", "--mqtt-credentials", login.fileName()},
         "",
         "readable by every user"},
    };
    for (const auto& r : refusals) {
        const RunCommandLine refused = parse(r.arguments, QString::fromLatin1(r.environment));
        EXPECT_EQ(refused.outcome, Outcome::Refuse) << r.said;
        EXPECT_EQ(refused.exitStatus, kUsageExitStatus);
        EXPECT_TRUE(refused.message.startsWith("tarnwick: ")) << refused.message.toStdString();
        EXPECT_TRUE(refused.message.contains(QLatin1String(r.said)))
            << refused.message.toStdString();
    }
}

// The adapter comes from the command line, else the environment, else the
// user's settings file, else the built-in address; the service refuses to
// start on the built-in one, naming its settings file and the setting.
TEST(CommandLineTest, AdapterFromSettingsFileAndTheServiceNeedsOne) {
    const UserSettings file{.value =
                                [](const char* key) {
                                    return QLatin1String(key) == QLatin1String(kAdapterSetting)
                                               ? QStringLiteral("10.0.0.7")
                                               : QString();
                                },
                            .file = QStringLiteral("/home/u/.config/Tarnwick/Tarnwick.conf")};
    const UserSettings bad{.value = [](const char*) { return QStringLiteral("adapter.lan"); },
                           .file = QStringLiteral("/home/u/.config/Tarnwick/Tarnwick.conf")};
    const auto parse = [](const QStringList& arguments, const QString& environment,
                          const UserSettings& settings) {
        return parseRunSettings(
            QStringList{QStringLiteral("tarnwick")} + arguments,
            [&](const char* name) {
                return QLatin1String(name) == QLatin1String(kAdapterVariable) ? environment
                                                                              : QString();
            },
            kCompiled, settings);
    };
    const QStringList service{"--headless", "--log", "/tmp/t.log", "--service-settings",
                              "/etc/default/tarnwick"};
    const struct {
        QStringList arguments;
        const char* environment;
        const UserSettings* settings;
        const char* address;  // nullptr: refused
        const char* said;
    } cases[] = {
        {{}, "", &file, "10.0.0.7", ""},
        {{}, "10.0.0.2", &file, "10.0.0.2", ""},
        {{"--adapter", "10.0.0.3"}, "10.0.0.2", &file, "10.0.0.3", ""},
        {{}, "", nullptr, "127.0.0.1:8642", ""},
        {{},
         "",
         &bad,
         nullptr,
         "tarnwick: invalid adapter address \"adapter.lan\" from Adapter in "
         "/home/u/.config/Tarnwick/Tarnwick.conf"},
        {service, "10.0.0.2", nullptr, "10.0.0.2", ""},
        {service, "", nullptr, nullptr,
         "tarnwick: no adapter configured: set TARNWICK_ADAPTER in /etc/default/tarnwick"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString() + " / " + c.environment);
        const RunCommandLine result = parse(c.arguments, QString::fromLatin1(c.environment),
                                            c.settings ? *c.settings : UserSettings{});
        if (c.address) {
            ASSERT_EQ(result.outcome, Outcome::Run) << result.message.toStdString();
            EXPECT_EQ(result.settings.adapterAddress, QString::fromLatin1(c.address));
        } else {
            EXPECT_EQ(result.outcome, Outcome::Refuse);
            EXPECT_EQ(result.exitStatus, kUsageExitStatus);
            EXPECT_TRUE(result.message.startsWith(QString::fromLatin1(c.said)))
                << result.message.toStdString();
        }
    }
}

// The installed program itself, with no display at all (DISPLAY,
// WAYLAND_DISPLAY and QT_QPA_PLATFORM unset): had it opened a window, the
// default xcb platform would have aborted it. The headless logger it hands
// --headless to says why it cannot log, with the journal's error priority.
TEST(CommandLineTest, ProgramAnswersWithoutDisplay) {
    QTemporaryDir dir;
    const QString typo = writeRoster(dir, "typo.conf", "9C000000B4A89828\n\n06000000A4EC7429\n");
    const QByteArray typoLine = (typo + ":3: ROM code 06000000A4EC7429 does not check").toUtf8();
    const struct {
        QStringList arguments;
        const char* environment;
        int status;
        const char* out;
        const char* err;
    } cases[] = {
        {{"--version"}, nullptr, 0, "tarnwick 1.0.0\n", ""},
        {{"--help"}, nullptr, 0, "TARNWICK_ADAPTER", ""},
        {{"--headless", "--help"}, nullptr, 0, "--log <FILE>", ""},
        {{"--adapter", "192.168.1"}, nullptr, 2, "", "invalid adapter address \"192.168.1\""},
        {{}, "192.168.1.50:0", 2, "", "from TARNWICK_ADAPTER"},
        {{"--help"}, nullptr, 0, "TARNWICK_ROSTER", ""},
        {{"--roster", typo}, nullptr, 2, "", typoLine.constData()},
        {{"--headless"}, nullptr, 2, "", "<3>tarnwick: --headless needs --log FILE"},
        {{"--headless", "--log", "t.log", "--adapter", "1.2.3"},
         nullptr,
         2,
         "",
         "<3>tarnwick: invalid adapter address \"1.2.3\" from --adapter"},
        {{"--headless", "--log", "/no-such-folder/t.log"},
         nullptr,
         1,
         "",
         "<3>Cannot open the log file \"/no-such-folder/t.log\" for appending: No such file"},
        {{"--help"}, nullptr, 0, "--mqtt-credentials <FILE>", ""},
        {{"--mqtt", "mqtt://me:secret@broker"}, nullptr, 2, "", "--mqtt-credentials"},
    };
    for (const auto& c : cases) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QLatin1String(kAdapterVariable));
        environment.remove(QLatin1String(kRosterVariable));
        environment.remove(QLatin1String(kMqttVariable));
        if (c.environment)
            environment.insert(QLatin1String(kAdapterVariable), QString::fromLatin1(c.environment));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(TARNWICK_LOGGER_PATH), c.arguments);
        ASSERT_TRUE(program.waitForFinished(20000)) << c.arguments.join(' ').toStdString();
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        SCOPED_TRACE(c.arguments.join(' ').toStdString() + "\nout: " + out.toStdString() +
                     "\nerr: " + err.toStdString());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.status);
        EXPECT_TRUE(out.contains(QString::fromLatin1(c.out)));
        if (*c.out == '\0') {
            EXPECT_TRUE(out.isEmpty());
        }
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.err)));
        if (*c.err == '\0') {
            EXPECT_TRUE(err.isEmpty());
        }
    }
}

}  // namespace
}  // namespace tarnwick::test
