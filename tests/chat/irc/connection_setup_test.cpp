// What a connection is set up from: the server URL, a pinned fingerprint, the saved profile
// and the command line over it, the SASL lines, and name comparison by case mapping.
#include "chat/irc/channel_roster.h"
#include "chat/irc/connection_profile.h"
#include "chat/irc/sasl_login.h"
#include "chat/irc/server_url.h"
#include "chat/irc/tls_trust.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace irc {
namespace {

// Parses each case and round-trips every endpoint it accepts. The scheme is matched without case.
// A port left out becomes 6697 under ircs and 6667 otherwise. A bare host:port stays plain even on
// 6697. IPv6 brackets are dropped from the host. A path other than "/", user info, an empty host
// or a port above 65535 gives nullopt.
TEST(ServerUrl, SchemesPortsAndMistakes) {
    struct Case {
        const char* text;
        std::optional<ServerEndpoint> want;
    };
    const QString host = QStringLiteral("irc.example.org");
    const Case cases[] = {
        {"ircs://irc.example.org", ServerEndpoint{host, 6697, true}},
        {"ircs://irc.example.org:7000/", ServerEndpoint{host, 7000, true}},
        {"IRCS://irc.example.org:6667", ServerEndpoint{host, 6667, true}},
        {"irc://irc.example.org", ServerEndpoint{host, 6667, false}},
        {"irc.example.org:6697", ServerEndpoint{host, 6697, false}},  // bare stays plain
        {"irc.example.org", ServerEndpoint{host, 6667, false}},
        {"ircs://[::1]:6697", ServerEndpoint{QStringLiteral("::1"), 6697, true}},
        {"ircs://[::1]", ServerEndpoint{QStringLiteral("::1"), 6697, true}},
        {"https://irc.example.org", std::nullopt},
        {"ircs://irc.example.org/#velmora", std::nullopt},
        {"ircs://kim@irc.example.org", std::nullopt},
        {"ircs://", std::nullopt},
        {"ircs://irc.example.org:99999", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = ParseServerUrl(QString::fromLatin1(c.text));
        EXPECT_EQ(got, c.want) << c.text;
        if (got) {
            // Text made by ServerUrlText must parse back to the same endpoint, so a server saved
            // in a profile comes back unchanged.
            EXPECT_EQ(ParseServerUrl(ServerUrlText(*got)), got) << c.text;
        }
    }
}

// The digest is 32 bytes, the size of a SHA-256 hash. FingerprintText writes it as hex pairs
// joined by colons. ParseFingerprint takes that text with or without colons, in either case.
TEST(Fingerprint, TypedWithOrWithoutColons) {
    const QByteArray digest =
        QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    const QString colons = FingerprintText(digest);
    EXPECT_EQ(colons.left(9), QStringLiteral("00:11:22:"));
    EXPECT_EQ(ParseFingerprint(colons), digest);
    EXPECT_EQ(ParseFingerprint(colons.toLower().remove(u':')), digest);
    // Rejected: empty text, two bytes, a non-hex pair, and 33 bytes (one pair too many). So only
    // exactly 32 hex-encoded bytes parse.
    for (const char* bad :
         {"", "00:11", "zz112233445566778899aabbccddeeff00112233445566778899aabbccddeeff",
          "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff00"}) {
        EXPECT_FALSE(ParseFingerprint(QString::fromLatin1(bad)).has_value()) << bad;
    }
}

TEST(Profile, RoundTripsAndTheCommandLineWins) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velmora/client.conf"));
    // A profile never saved loads as nullopt, not as an empty profile.
    EXPECT_FALSE(LoadProfile(path).has_value());
    ConnectionProfile saved{QStringLiteral("ircs://irc.example.org"),
                            QStringLiteral("Kim"),
                            QStringLiteral("#cards"),
                            QStringLiteral("/home/kim/.irc-password"),
                            QStringLiteral("kim"),
                            {QStringLiteral("AB:CD"), QStringLiteral("EF:01")}};
    QString error;
    ASSERT_TRUE(SaveProfile(path, saved, &error)) << error.toStdString();
    EXPECT_EQ(LoadProfile(path), saved);

    // Only nick and server are set here. Overlay must take those two from it and keep every other
    // field of the saved profile.
    ConnectionProfile line;
    line.nick = QStringLiteral("Lee");
    line.server = QStringLiteral("irc://other.example.org");
    ConnectionProfile want = saved;
    want.nick = line.nick;
    want.server = line.server;
    EXPECT_EQ(Overlay(saved, line), want);

    // Saving fewer values leaves none of the old ones behind.
    ASSERT_TRUE(SaveProfile(path, line, &error));
    EXPECT_EQ(LoadProfile(path), line);
}

// ApplyProfile fills the connection settings: host, port and TLS come from the URL, the channel
// and account are copied, the password is read from its file, and each pin becomes a digest.
TEST(Profile, BecomesConnectionSettingsOrSaysWhatIsWrong) {
    QTemporaryDir dir;
    const QString passwordFile = dir.filePath(QStringLiteral("pw"));
    QFile f(passwordFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("sesame\n");
    f.close();
    // 64 hex characters decode to 32 bytes, the one length ParseFingerprint accepts.
    const QString pin = QString(64, u'a');

    ConnectionProfile p{QStringLiteral("ircs://irc.example.org:7000"),
                        {},
                        QStringLiteral("#cards"),
                        passwordFile,
                        QStringLiteral("kim"),
                        {pin}};
    IrcConnection::Settings s;
    QString error;
    ASSERT_TRUE(ApplyProfile(p, &s, &error)) << error.toStdString();
    EXPECT_EQ(s.host, QStringLiteral("irc.example.org"));
    EXPECT_EQ(s.port, 7000);
    EXPECT_TRUE(s.tls);
    EXPECT_EQ(s.channel, QStringLiteral("#cards"));
    EXPECT_EQ(s.account, QStringLiteral("kim"));
    // The file holds "sesame\n" but the password is "sesame", so the trailing newline is dropped.
    EXPECT_EQ(s.password, QByteArray("sesame"));
    EXPECT_EQ(s.acceptedCertificates, QList<QByteArray>{*ParseFingerprint(pin)});

    struct Bad {
        const char* what;
        ConnectionProfile profile;
        const char* says;
    };
    // Each profile must fail with a message containing its phrase. The bare host "x" connects
    // without TLS and has no password file, so the account on its own fails.
    const Bad bad[] = {
        {"bad server", {QStringLiteral("ftp://x"), {}, {}, {}, {}, {}}, "is not ircs://"},
        {"bad pin",
         {QStringLiteral("ircs://x"), {}, {}, {}, {}, {QStringLiteral("12:34")}},
         "not a SHA-256 fingerprint"},
        {"pin without TLS", {QStringLiteral("irc://x"), {}, {}, {}, {}, {pin}}, "needs a TLS"},
        {"account without password",
         {QStringLiteral("x"), {}, {}, {}, QStringLiteral("kim"), {}},
         "needs its password"},
        {"missing password file",
         {QStringLiteral("x"), {}, {}, dir.filePath(QStringLiteral("none")), {}, {}},
         "cannot read the password file"},
    };
    for (const Bad& b : bad) {
        // Cleared each time so that a phrase left over from an earlier case cannot satisfy the
        // check.
        error.clear();
        EXPECT_FALSE(ApplyProfile(b.profile, &s, &error)) << b.what;
        EXPECT_TRUE(error.contains(QString::fromLatin1(b.says)))
            << b.what << ": " << error.toStdString();
    }
}

// The payload is base64-encoded and cut into pieces of 400 characters, one per AUTHENTICATE line.
// When the last piece is exactly 400 long, or the payload is empty, a lone "+" follows. For
// example, 301 bytes encode to 404 characters, which go out as 400 then 4.
TEST(SaslLogin, AuthenticateLinesAreCutAt400Bytes) {
    struct Case {
        qsizetype payloadBytes;
        QList<qsizetype> pieces;  // the sizes of the base64 pieces; 1 for the closing "+"
    };
    // 300 bytes make 400 base64 characters, exactly one piece: a "+" must follow.
    const Case cases[] = {
        {0, {1}}, {12, {16}}, {300, {400, 1}}, {301, {400, 4}}, {600, {400, 400, 1}}};
    for (const Case& c : cases) {
        const QList<QByteArray> lines =
            SaslLogin::AuthenticateLines(QByteArray(c.payloadBytes, 'x'));
        QList<qsizetype> sizes;
        QByteArray joined;
        for (const QByteArray& line : lines) {
            ASSERT_TRUE(line.startsWith("AUTHENTICATE "));
            // 13 is the length of "AUTHENTICATE ", so what remains is the piece alone.
            const QByteArray piece = line.mid(13);
            sizes.append(piece.size());
            // The closing "+" is not base64 data, so it is left out before decoding the pieces
            // back into the payload.
            if (piece != "+") {
                joined += piece;
            }
        }
        EXPECT_EQ(sizes, c.pieces) << c.payloadBytes;
        EXPECT_EQ(QByteArray::fromBase64(joined), QByteArray(c.payloadBytes, 'x'));
    }
}

TEST(CaseMapping, FoldsAsTheServerSays) {
    struct Case {
        CaseMapping mapping;
        bool bracketsFold;
        bool tildeFolds;
    };
    for (const Case& c :
         {Case{CaseMapping::Ascii, false, false}, Case{CaseMapping::Rfc1459, true, true},
          Case{CaseMapping::StrictRfc1459, true, false}}) {
        EXPECT_EQ(IrcLower(QStringLiteral("KIM"), c.mapping), QStringLiteral("kim"));
        EXPECT_EQ(IrcLower(QStringLiteral("[]\\"), c.mapping) == QStringLiteral("{}|"),
                  c.bracketsFold);
        EXPECT_EQ(IrcLower(QStringLiteral("~"), c.mapping) == QStringLiteral("^"), c.tildeFolds);
    }
    // Mapping names are matched without case, and an unknown name gives nullopt.
    EXPECT_EQ(CaseMappingNamed("ASCII"), CaseMapping::Ascii);
    EXPECT_EQ(CaseMappingNamed("strict-rfc1459"), CaseMapping::StrictRfc1459);
    EXPECT_FALSE(CaseMappingNamed("rfc7613").has_value());

    // A member listed under the old mapping is found under the new one.
    ChannelRoster roster(QStringLiteral("#velmora"));
    roster.SetOwnNick(QStringLiteral("Ann"));
    IrcMessage m;
    for (const char* line : {":Ann!a@h JOIN #velmora", ":s 353 Ann = #velmora :Ann [Kim]",
                             ":s 366 Ann #velmora :End"}) {
        ASSERT_TRUE(ParseIrcLine(line, &m));
        roster.Take(m);
    }
    // Under the roster's starting mapping the brackets fold, so {kim} finds the listed [Kim].
    EXPECT_TRUE(roster.IsMember(QStringLiteral("{kim}")));
    // Lookups fold with the mapping in force at the time. After the switch to Ascii, {kim} no
    // longer matches the stored [Kim], while [KIM] still folds to it.
    roster.SetCaseMapping(CaseMapping::Ascii);
    EXPECT_FALSE(roster.IsMember(QStringLiteral("{kim}")));
    EXPECT_TRUE(roster.IsMember(QStringLiteral("[KIM]")));
}

}  // namespace
}  // namespace irc
