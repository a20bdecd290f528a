// The broker settings as the command line gives them, the messages a pass
// becomes, and the bound on what waits for the broker.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "BrokerSettings.h"
#include "PendingMessages.h"
#include "ReadingMessages.h"

namespace tarnwick::test {
namespace {

TEST(BrokerUrl, AcceptedAndRefused) {
    struct Case {
        const char* url;
        bool tls;
        const char* host;
        int port;  // 0: refused
    };
    const Case cases[] = {
        {"mqtt://127.0.0.1", false, "127.0.0.1", 1883},
        {"mqtt://broker.lan:1884", false, "broker.lan", 1884},
        {"mqtts://broker.example.org", true, "broker.example.org", 8883},
        {"mqtts://10.0.0.2:443/", true, "10.0.0.2", 443},
        {"mqtt://[::1]:1883", false, "::1", 1883},
        {"http://127.0.0.1", false, "", 0},
        {"mqtt://", false, "", 0},
        {"mqtt://host:0", false, "", 0},
        {"mqtt://host:65536", false, "", 0},
        {"mqtt://host/topic", false, "", 0},
        {"mqtt://-host", false, "", 0},
        {"127.0.0.1:1883", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        BrokerSettings s;
        const std::optional<QString> refused = parseBrokerUrl(QString::fromLatin1(c.url), s);
        EXPECT_EQ(!refused, c.port != 0);
        if (refused) continue;
        EXPECT_EQ(s.tls, c.tls);
        EXPECT_EQ(s.host, QLatin1String(c.host));
        EXPECT_EQ(s.port, c.port);
    }
    BrokerSettings s;
    const std::optional<QString> login = parseBrokerUrl("mqtt://me:secret@broker", s);
    ASSERT_TRUE(login);
    EXPECT_TRUE(login->contains("--mqtt-credentials")) << login->toStdString();
}

TEST(BrokerSettings, PrefixCaFileAndOptionsWithoutBroker) {
    for (const char* good : {"tarnwick", "home/cellar", "a"})
        EXPECT_TRUE(isTopicPrefix(good)) << good;
    for (const char* bad : {"", "/tarnwick", "tarnwick/", "a//b", "a/+", "a/#"})
        EXPECT_FALSE(isTopicPrefix(bad)) << bad;

    BrokerOptions options;
    options.discovery = true;
    EXPECT_TRUE(readBrokerSettings(options).error.contains("--mqtt"));
    options = {};
    EXPECT_FALSE(readBrokerSettings(options).settings);
    EXPECT_TRUE(readBrokerSettings(options).error.isEmpty());

    options.url = "mqtt://127.0.0.1";
    options.source = "--mqtt";
    options.prefix = "home/#";
    EXPECT_TRUE(readBrokerSettings(options).error.contains("home/#"));
    options.prefix = "home/cellar";
    options.caFile = "/nonexistent/ca.crt";
    EXPECT_TRUE(readBrokerSettings(options).error.contains("mqtts://"));
    options.url = "mqtts://127.0.0.1";
    EXPECT_TRUE(readBrokerSettings(options).error.contains("/nonexistent/ca.crt"));
    options.caFile.clear();
    const BrokerSetup setup = readBrokerSettings(options);
    ASSERT_TRUE(setup.settings) << setup.error.toStdString();
    EXPECT_EQ(setup.settings->prefix, "home/cellar");
    EXPECT_EQ(setup.settings->port, kMqttsPort);
    EXPECT_TRUE(setup.settings->username.isEmpty());
    EXPECT_EQ(setup.settings->describe(), "mqtts://127.0.0.1:8883");
}

TEST(BrokerSettings, CredentialsFile) {
    struct Case {
        const char* text;
        QFile::Permissions permissions;
        const char* username;  // nullptr: refused with `error` in the message
        const char* password;
        const char* error;
    };
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    const Case cases[] = {
        {"username=logger\npassword=s3cret\n", owner, "logger", "s3cret", ""},
        {"# broker login\r\n\r\nusername = logger\r\npassword= two words \r\n", owner, "logger",
         " two words ", ""},
        {"username=logger\npassword=a=b\n", owner | QFile::ReadGroup, "logger", "a=b", ""},
        {"username=logger\npassword=s3cret\n", owner | QFile::ReadOther, nullptr, nullptr,
         "readable by every user"},
        {"username=logger\n", owner, nullptr, nullptr, "no password= line"},
        {"password=x\n", owner, nullptr, nullptr, "no username= line"},
        {"username=logger\nlogger\n", owner, nullptr, nullptr, ":2: expected username="},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString path = dir.filePath("credentials");
        QFile::remove(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.text);
        file.close();
        ASSERT_TRUE(file.setPermissions(c.permissions));
        BrokerOptions options{
            .url = "mqtt://127.0.0.1", .source = "--mqtt", .credentialsFile = path};
        const BrokerSetup setup = readBrokerSettings(options);
        if (!c.username) {
            EXPECT_FALSE(setup.settings);
            EXPECT_TRUE(setup.error.contains(QLatin1String(c.error))) << setup.error.toStdString();
            continue;
        }
        ASSERT_TRUE(setup.settings) << setup.error.toStdString();
        EXPECT_EQ(setup.settings->username, c.username);
        EXPECT_EQ(setup.settings->password, c.password);
    }
    BrokerOptions missing{.url = "mqtt://127.0.0.1", .credentialsFile = dir.filePath("none")};
    EXPECT_TRUE(readBrokerSettings(missing).error.contains("none"));
}

RosterSensor sensor(int slot, const char* rom, const char* name = "", int offset = 0,
                    int family = kFamilyDS18B20) {
    return {.slot = slot, .rom = rom, .name = name, .offsetMilliCelsius = offset, .family = family};
}

QJsonObject json(const QByteArray& payload) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << payload.toStdString();
    return doc.object();
}

TEST(ReadingMessages, StateTopicsAndPayloads) {
    const ReadingTopics topics("home/cellar", "192.168.1.50:8080");
    EXPECT_EQ(topics.statusTopic(), "home/cellar/192.168.1.50_8080/status");
    EXPECT_EQ(topics.status(kOffline),
              (MqttMessage{"home/cellar/192.168.1.50_8080/status", "offline", true, 1}));
    const QString time =
        isoTime(QDateTime(QDate(2026, 12, 9), QTime(14, 3, 7), Qt::OffsetFromUTC, 3600));
    EXPECT_EQ(time, "2026-12-09T14:03:07+01:00");

    struct Case {
        RosterSensor sensor;
        const char* word;
        const char* payload;
    };
    const Case cases[] = {
        {sensor(3, "9C000000B4A89828", "Freezer", 300), "5801",
         R"({"celsius":21.8,"name":"Freezer","sensor":4,"time":"2026-12-09T14:03:07+01:00","word":"5801"})"},
        {sensor(0, "9C000000B4A89828", "", -1250), "6FFE",
         R"({"celsius":-26.3125,"sensor":1,"time":"2026-12-09T14:03:07+01:00","word":"6FFE"})"},
        {sensor(1, "06000000A4EC7410", "", 0, kFamilyDS18S20), "3300",
         R"({"celsius":25.5,"sensor":2,"time":"2026-12-09T14:03:07+01:00","word":"3300"})"},
        {sensor(1, "06000000A4EC7410", "", 0, kFamilyDS18S20), "AA00",
         R"({"celsius":null,"sensor":2,"status":"power-on","time":"2026-12-09T14:03:07+01:00","word":"AA00"})"},
        {sensor(1, "06000000A4EC7410", "", 0, kFamilyDS18S20), "5005",
         R"({"celsius":680,"sensor":2,"time":"2026-12-09T14:03:07+01:00","word":"5005"})"},
        {sensor(2, "B900000027CA8F28", "Loft", 500), "0000",
         R"({"celsius":null,"name":"Loft","sensor":3,"status":"failed","time":"2026-12-09T14:03:07+01:00","word":"0000"})"},
        {sensor(2, "B900000027CA8F28"), "5005",
         R"({"celsius":null,"sensor":3,"status":"power-on","time":"2026-12-09T14:03:07+01:00","word":"5005"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const MqttMessage m = topics.state(c.sensor, c.word, time);
        EXPECT_EQ(m.topic, "home/cellar/192.168.1.50_8080/" + c.sensor.rom.toLatin1() + "/state");
        EXPECT_EQ(m.payload, c.payload);
        EXPECT_TRUE(m.retain);
    }
}

// The temperature, a sensor's alarm and the adapter's alarm: one device, one
// origin, each entity with its own id, suggested entity id and topics.
TEST(ReadingMessages, DiscoveryConfigsHaveWhatHomeAssistantNeeds) {
    const ReadingTopics topics("tarnwick", "192.168.1.50:8080");
    EXPECT_EQ(topics.node(), "tarnwick_192_168_1_50_8080");
    const RosterSensor freezer = sensor(3, "9C000000B4A89828", "Freezer");
    const char* base = "tarnwick/192.168.1.50_8080/";
    struct Case {
        MqttMessage config;
        const char* topic;
        const char* name;
        const char* uniqueId;
        const char* entityId;
        const char* stateTopic;
        const char* attributesTopic;
        const char* deviceClass;
    };
    const Case cases[] = {
        {topics.discovery(freezer),
         "homeassistant/sensor/tarnwick_192_168_1_50_8080/9C000000B4A89828/config", "Freezer",
         "tarnwick_9C000000B4A89828", "sensor.tarnwick_9c000000b4a89828", "9C000000B4A89828/state",
         "9C000000B4A89828/state", "temperature"},
        {topics.alarmDiscovery(&freezer),
         "homeassistant/binary_sensor/tarnwick_192_168_1_50_8080/9C000000B4A89828/config",
         "Freezer alarm", "tarnwick_9C000000B4A89828_alarm",
         "binary_sensor.tarnwick_9c000000b4a89828_alarm", "9C000000B4A89828/alarm",
         "9C000000B4A89828/alarm/attributes", "problem"},
        {topics.alarmDiscovery(nullptr),
         "homeassistant/binary_sensor/tarnwick_192_168_1_50_8080/adapter/config", "Adapter",
         "tarnwick_192_168_1_50_8080_adapter_alarm",
         "binary_sensor.tarnwick_192_168_1_50_8080_adapter_alarm", "adapter/alarm",
         "adapter/alarm/attributes", "problem"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topic);
        EXPECT_EQ(c.config.topic, c.topic);
        EXPECT_TRUE(c.config.retain);
        const QJsonObject config = json(c.config.payload);
        EXPECT_EQ(config["name"], c.name);
        EXPECT_EQ(config["unique_id"], c.uniqueId);
        EXPECT_EQ(config["default_entity_id"], c.entityId);
        EXPECT_FALSE(config.contains("object_id"));
        EXPECT_EQ(config["state_topic"], QLatin1String(base) + c.stateTopic);
        EXPECT_EQ(config["json_attributes_topic"], QLatin1String(base) + c.attributesTopic);
        EXPECT_EQ(config["device_class"], c.deviceClass);
        EXPECT_EQ(config["availability_topic"], "tarnwick/192.168.1.50_8080/status");
        EXPECT_EQ(config["payload_available"], "online");
        EXPECT_EQ(config["payload_not_available"], "offline");
        EXPECT_FALSE(config.contains("expire_after"));
        const QJsonObject device = config["device"].toObject();
        EXPECT_EQ(device["identifiers"].toArray(), QJsonArray{"tarnwick_192.168.1.50_8080"});
        EXPECT_EQ(device["name"], "Tarnwick 192.168.1.50:8080");
        EXPECT_FALSE(device["sw_version"].toString().isEmpty());
        const QJsonObject origin = config["origin"].toObject();
        EXPECT_EQ(origin["name"], "Tarnwick");
        EXPECT_EQ(origin["sw_version"], device["sw_version"]);
        if (c.config.topic.contains("/binary_sensor/")) {
            EXPECT_EQ(config["payload_on"], "ON");
            EXPECT_EQ(config["payload_off"], "OFF");
        } else {
            EXPECT_EQ(config["value_template"], "{{ value_json.celsius }}");
            EXPECT_EQ(config["unit_of_measurement"], "°C");
            EXPECT_EQ(config["state_class"], "measurement");
        }
    }
    // A sensor without a name is named by its number; expire_after when asked.
    const QJsonObject unnamed = json(topics.discovery(sensor(11, "A1000000A4D34C28"), 900).payload);
    EXPECT_EQ(unnamed["name"], "Sensor 12");
    EXPECT_EQ(unnamed["expire_after"], 900);
    const RosterSensor second = sensor(11, "A1000000A4D34C28");
    EXPECT_EQ(json(topics.alarmDiscovery(&second).payload)["name"], "Sensor 12 alarm");
}

TEST(ReadingMessages, AlarmTopicsAndAttributes) {
    const ReadingTopics topics("tarnwick", "192.168.1.50");
    const QDateTime at(QDate(2026, 12, 9), QTime(14, 3, 7), Qt::OffsetFromUTC, 3600);
    AlarmEvent high{.from = AlarmState::Ok,
                    .to = AlarmState::High,
                    .at = at,
                    .number = 3,
                    .name = "Freezer",
                    .rom = "9C000000B4A89828",
                    .word = "3801",
                    .celsius = -12.5,
                    .limit = -15.0};
    AlarmEvent cleared = high;
    cleared.from = AlarmState::High;
    cleared.to = AlarmState::Ok;
    cleared.celsius = -15.75;
    AlarmEvent fault{
        .to = AlarmState::Fault, .at = at, .number = 5, .rom = "A1000000A4D34C28", .word = "0000"};
    AlarmEvent adapter{.subject = AlarmEvent::Subject::Adapter,
                       .to = AlarmState::Fault,
                       .at = at,
                       .adapter = "192.168.1.50",
                       .reason = "silent for 60 s, timed out"};
    const struct {
        AlarmStanding standing;
        const char* topic;
        const char* state;
        const char* attributes;
    } cases[] = {
        {AlarmStanding::after(high), "tarnwick/192.168.1.50/9C000000B4A89828/alarm", "ON",
         R"({"celsius":-12.5,"limit":-15,"name":"Freezer","sensor":3,"state":"high","time":"2026-12-09T14:03:07+01:00","word":"3801"})"},
        {AlarmStanding::after(cleared), "tarnwick/192.168.1.50/9C000000B4A89828/alarm", "OFF",
         R"({"celsius":-15.75,"limit":null,"name":"Freezer","sensor":3,"state":"ok","time":"2026-12-09T14:03:07+01:00","word":"3801"})"},
        {AlarmStanding::after(fault), "tarnwick/192.168.1.50/A1000000A4D34C28/alarm", "ON",
         R"({"celsius":null,"limit":null,"sensor":5,"state":"fault","time":"2026-12-09T14:03:07+01:00","word":"0000"})"},
        {AlarmStanding::after(adapter), "tarnwick/192.168.1.50/adapter/alarm", "ON",
         R"({"adapter":"192.168.1.50","reason":"silent for 60 s, timed out","state":"fault","time":"2026-12-09T14:03:07+01:00"})"},
        {{.time = "2026-12-09T14:00:00+01:00"},
         "tarnwick/192.168.1.50/adapter/alarm",
         "OFF",
         R"({"adapter":"192.168.1.50","state":"ok","time":"2026-12-09T14:00:00+01:00"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        const std::vector<MqttMessage> messages = topics.alarm(c.standing);
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0], (MqttMessage{c.topic, c.state, true, 1}));
        EXPECT_EQ(messages[1],
                  (MqttMessage{QByteArray(c.topic) + "/attributes", c.attributes, true, 1}));
    }
}

// What a connect clears of what earlier runs left: only this adapter's own
// topics of subjects it no longer has, never someone else's.
TEST(ReadingMessages, StaleRetainedMessagesAreOnlyThisAdaptersOwn) {
    const ReadingTopics topics("tarnwick", "192.168.1.50");
    const QStringList roms = {"9C000000B4A89828", "06000000A4EC7428"};
    const QStringList alarms = {"9C000000B4A89828", "adapter"};
    EXPECT_EQ(topics.sweptTopics(roms, false),
              QByteArrayList(
                  {"tarnwick/192.168.1.50/+/alarm", "tarnwick/192.168.1.50/+/alarm/attributes"}));
    EXPECT_EQ(topics.sweptTopics(roms, true).mid(2),
              QByteArrayList({"homeassistant/sensor/tarnwick_192_168_1_50/+/config",
                              "homeassistant/binary_sensor/tarnwick_192_168_1_50/+/config",
                              "homeassistant/sensor/tarnwick_9C000000B4A89828/config",
                              "homeassistant/sensor/tarnwick_06000000A4EC7428/config"}));
    const QByteArray ours = R"({"device":{"identifiers":["tarnwick_192.168.1.50"]}})";
    const QByteArray theirs = R"({"device":{"identifiers":["tarnwick_192.168.1.51"]}})";
    const struct {
        const char* topic;
        QByteArray payload;
        bool stale;
    } cases[] = {
        {"homeassistant/sensor/tarnwick_192_168_1_50/9C000000B4A89828/config", "{}", false},
        {"homeassistant/sensor/tarnwick_192_168_1_50/B900000027CA8F28/config", "{}", true},
        {"homeassistant/sensor/tarnwick_192_168_1_50/B900000027CA8F28/config", "", false},
        {"homeassistant/binary_sensor/tarnwick_192_168_1_50/9C000000B4A89828/config", "{}", false},
        {"homeassistant/binary_sensor/tarnwick_192_168_1_50/06000000A4EC7428/config", "{}", true},
        {"homeassistant/binary_sensor/tarnwick_192_168_1_50/adapter/config", "{}", false},
        {"homeassistant/binary_sensor/tarnwick_192_168_1_51/B900000027CA8F28/config", "{}", false},
        {"homeassistant/switch/tarnwick_192_168_1_50/B900000027CA8F28/config", "{}", false},
        {"homeassistant/sensor/other_node/B900000027CA8F28/config", "{}", false},
        {"tarnwick/192.168.1.50/9C000000B4A89828/alarm", "ON", false},
        {"tarnwick/192.168.1.50/06000000A4EC7428/alarm", "ON", true},
        {"tarnwick/192.168.1.50/06000000A4EC7428/alarm/attributes", "{}", true},
        {"tarnwick/192.168.1.50/06000000A4EC7428/state", "{}", false},
        {"tarnwick/192.168.1.50/adapter/alarm", "OFF", false},
        {"tarnwick/192.168.1.51/06000000A4EC7428/alarm", "ON", false},
        {"homeassistant/sensor/tarnwick_9C000000B4A89828/config", ours, true},
        {"homeassistant/sensor/tarnwick_9C000000B4A89828/config", theirs, false},
        {"homeassistant/sensor/tarnwick_9C000000B4A89828/config", "not json", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topic);
        EXPECT_EQ(topics.isStale({.topic = c.topic, .payload = c.payload}, roms, alarms), c.stale);
    }
}

TEST(PendingMessages, NewestPerTopicInItsPlaceAndTheOldestPushedOut) {
    PendingMessages pending(3);
    const auto m = [](const char* topic, const char* payload) {
        return MqttMessage{.topic = topic, .payload = payload};
    };
    pending.put(m("a", "1"));
    pending.put(m("b", "1"));
    pending.put(m("a", "2"));  // replaces a/1, keeps its place
    EXPECT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending.dropped(), 1u);
    pending.put(m("c", "1"));
    pending.put(m("d", "1"));  // full: a/2 goes
    EXPECT_EQ(pending.dropped(), 2u);
    QByteArrayList order;
    while (std::optional<MqttMessage> next = pending.take()) order << next->topic + next->payload;
    EXPECT_EQ(order, QByteArrayList({"b1", "c1", "d1"}));
    EXPECT_FALSE(pending.take());
}

TEST(PendingMessages, SixtyFourTopicsWaitAtMost) {
    PendingMessages pending;
    for (int i = 0; i < 100; ++i) pending.put({.topic = QByteArray::number(i), .payload = "x"});
    EXPECT_EQ(pending.size(), 64u);
    EXPECT_EQ(pending.dropped(), 36u);
    EXPECT_EQ(pending.take()->topic, "36");
}

}  // namespace
}  // namespace tarnwick::test
