// Store URLs read and written by one pair of functions, masked passwords,
// the spool names of earlier versions, and the times of the history filters.
#include <gtest/gtest.h>

#include "store/result.h"
#include "store/store_url.h"

namespace zx840 {
namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

// What a URL reads as, how it is shown and written, and that what is
// written reads back the same (and writes the same again: the dialog's
// Test button, pressed twice, changes nothing).
TEST(StoreUrlText, ReadsShowsAndWritesBackTheSameUrl) {
    struct Case {
        std::string text;
        std::string user, password, host;
        int port;
        std::string database;
        Options options;
        std::string display, written;
    };
    const std::vector<Case> cases = {
        {"postgresql://line%40a:p%3Ass@db.example:6543/results?sslmode=require",
         "line@a",
         "p:ss",
         "db.example",
         6543,
         "results",
         {{"sslmode", "require"}},
         "postgresql://line%40a:***@db.example:6543/results?sslmode=require",
         "postgresql://line%40a:p%3Ass@db.example:6543/results?sslmode=require"},
        {"postgres://u%25x:a%25b@h/d",
         "u%x",
         "a%b",
         "h",
         5432,
         "d",
         {},
         "postgresql://u%25x:***@h:5432/d",
         "postgresql://u%25x:a%25b@h:5432/d"},
        {"postgresql://u@[::1]:55501/d",
         "u",
         "",
         "::1",
         55501,
         "d",
         {},
         "postgresql://u@[::1]:55501/d",
         "postgresql://u@[::1]:55501/d"},
        {"postgresql:///results",
         "",
         "",
         "",
         5432,
         "results",
         {},
         "postgresql://:5432/results",
         "postgresql://:5432/results"},
        {"postgresql://zx840@/line%203?host=/run/"
         "postgresql&connect_timeout=3&application_name=a%26b",
         "zx840",
         "",
         "/run/postgresql",
         5432,
         "line 3",
         {{"connect_timeout", "3"}, {"application_name", "a&b"}},
         "postgresql://zx840@:5432/line%203?host=%2Frun%2Fpostgresql&connect_timeout=3&"
         "application_name=a%26b",
         "postgresql://zx840@:5432/line%203?host=%2Frun%2Fpostgresql&connect_timeout=3&"
         "application_name=a%26b"},
        // A raw '@' in a password, as earlier versions read it.
        {"postgresql://a@b:p@ss@h/d",
         "a@b",
         "p@ss",
         "h",
         5432,
         "d",
         {},
         "postgresql://a%40b:***@h:5432/d",
         "postgresql://a%40b:p%40ss@h:5432/d"},
        {"sqlite:/tmp/a b%20.sqlite",
         "",
         "",
         "",
         5432,
         "",
         {},
         "sqlite:/tmp/a b%20.sqlite",
         "sqlite:/tmp/a b%20.sqlite"},
    };
    for (const Case& c : cases) {
        const StoreUrlParse parse = ParseStoreUrl(c.text);
        ASSERT_TRUE(parse.url) << c.text << ": " << parse.error;
        const StoreUrl& url = *parse.url;
        EXPECT_EQ(url.user, c.user) << c.text;
        EXPECT_EQ(url.password, c.password) << c.text;
        EXPECT_EQ(url.host, c.host) << c.text;
        EXPECT_EQ(url.port, c.port) << c.text;
        EXPECT_EQ(url.database, c.database) << c.text;
        EXPECT_EQ(url.options, c.options) << c.text;
        EXPECT_EQ(url.Display(), c.display);
        EXPECT_EQ(WriteStoreUrl(url), c.written);
        const StoreUrlParse again = ParseStoreUrl(WriteStoreUrl(url));
        ASSERT_TRUE(again.url) << again.error;
        EXPECT_EQ(*again.url, url) << c.text;
        const StoreUrlParse bare = ParseStoreUrl(WriteStoreUrlWithoutPassword(url));
        ASSERT_TRUE(bare.url) << bare.error;
        EXPECT_EQ(bare.url->user, url.user);
        EXPECT_EQ(bare.url->password, "");
        EXPECT_EQ(WriteStoreUrlWithoutPassword(*bare.url), WriteStoreUrlWithoutPassword(url));
    }
    EXPECT_EQ(Scrubbed("a secret and secret", "secret"), "a *** and ***");
}

TEST(StoreUrlText, RefusesWhatNamesNoSingleStoreWithoutShowingThePassword) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"mysql://u:pw@h/d", "starts with sqlite: or postgresql://"},
        {"postgresql://u:pw@h", "names no database"},
        {"postgresql://:pw@h/d", "a password but no user name"},
        {"postgresql://u:pw@h:99999/d", "not a number from 1 to 65535"},
        {"postgresql://u:pw@h:5x/d", "not a number from 1 to 65535"},
        {"postgresql://u:pw@h/d?x=1", "invalid URI query parameter"},
        {"postgresql://u:p%zz@h/d", "invalid percent-encoded token"},
        {"postgresql://u:pw@[::1/d", "IPv6"},
        {"postgresql://u:pw@h1,h2/d", "more than one host"},
        {"postgresql://u:pw@h/d?application_name=a;b", "holds a ';'"},
        {std::string("postgresql://u:pw@h/d\0x", 24), "NUL"},
        {"sqlite:", "names no SQLite file"},
        // Databases in memory keep nothing beyond one run.
        {"sqlite::memory:", "in memory"},
        {"sqlite:file::memory:", "in memory"},
        {"sqlite:file:results.sqlite?mode=memory&cache=shared", "in memory"},
    };
    for (const auto& [text, why] : cases) {
        const StoreUrlParse parse = ParseStoreUrl(text);
        EXPECT_FALSE(parse.url) << text;
        EXPECT_NE(parse.error.find(why), std::string::npos) << text << ": " << parse.error;
        EXPECT_EQ(parse.error.find("pw"), std::string::npos) << parse.error;
        EXPECT_EQ(parse.error.find("p%zz"), std::string::npos) << parse.error;
    }
}

// Spool files are named by Identity(): every URL earlier versions read
// gives the name they gave it, or its spool would be left behind.
TEST(StoreUrlText, IdentityNamesSpoolsAsEarlierVersionsDid) {
    const std::vector<std::pair<std::string, std::string>> earlier = {
        {"postgresql://line%40a:p%3Ass@db.example:6543/results?sslmode=require",
         "postgresql://line@a@db.example:6543/results?sslmode=require"},
        {"postgres://u@h/d", "postgresql://u@h:5432/d"},
        {"postgresql://u:pw@h:5432/d", "postgresql://u@h:5432/d"},
        {"postgresql://u@[::1]/d", "postgresql://u@[::1]:5432/d"},
        {"postgresql://a@b:pw@h/d", "postgresql://a@b@h:5432/d"},
        {"postgresql://u@h/my%20db", "postgresql://u@h:5432/my db"},
        {"postgresql://a%3Ab@h/d", "postgresql://a:b@h:5432/d"},
        {"postgresql://u%25x@h/d?sslmode=verify-full",
         "postgresql://u%x@h:5432/d?sslmode=verify-full"},
        {"sqlite:/tmp/a b.sqlite", "sqlite:/tmp/a b.sqlite"},
        {"sqlite:rel.sqlite", "sqlite:rel.sqlite"},
        // Options that only tune the connection find the same spool.
        {"postgresql://u@h/d?connect_timeout=2&sslmode=require&application_name=x",
         "postgresql://u@h:5432/d?sslmode=require"},
    };
    for (const auto& [text, identity] : earlier) {
        const StoreUrlParse parse = ParseStoreUrl(text);
        ASSERT_TRUE(parse.url) << text << ": " << parse.error;
        EXPECT_EQ(parse.url->Identity(), identity) << text;
    }
}

TEST(StoreTimes, ReadsOnlyWellFormedTimesOfRealDays) {
    const std::vector<std::pair<std::string, std::int64_t>> good = {
        {"2026-12-08T10:00:00Z", 1796724000000},
        {"2026-12-08T11:00:00+01:00", 1796724000000},
        {"2026-12-08T05:30-04:30", 1796724000000},
        {"2026-12-08T10:00:00", 1796724000000},
        {"2026-12-08T10:00:00.5Z", 1796724000500},
        {"2026-12-08T10:00:00.123456789Z", 1796724000123},
        {"2026-12-08", 1796688000000},
        {"2024-02-29", 1709164800000},
        {"1970-01-01T00:00:00+14:00", -50400000},
    };
    for (const auto& [text, ms] : good) {
        EXPECT_EQ(ParseIsoTime(text), std::optional<std::int64_t>(ms)) << text;
        EXPECT_EQ(ParseIsoTime(IsoTimeUtc(ms)), std::optional<std::int64_t>(ms)) << text;
    }
    EXPECT_EQ(IsoTimeUtc(1796724000123), "2026-12-08T10:00:00.123Z");
    for (const char* bad : {"yesterday",
                            "2026-12-10T04:2O:00Z",
                            "2026-12-10T99:99:99",
                            "2026-12-10T24:00:00Z",
                            "2026-12-10T10:60:00Z",
                            "2026-12-10T10:00:60Z",
                            "2026-12-10T10:00:00+25:00",
                            "2026-12-10T10:00:00+15:00",
                            "2026-12-10T10:00:00+01:60",
                            "2026-12-10T10:00:00+0100",
                            "2026-12-10'; DROP TABLE results; --",
                            "2026-12-10 ",
                            " 2026-12-10",
                            "2026-12-10T",
                            "2026-12-10T10:00:00.",
                            "2026-12-10T10:00:00.5.6Z",
                            "2026-12-10T10:00:00ZZ",
                            "2026-12-10t10:00:00z",
                            "2026-02-30",
                            "2025-02-29",
                            "2026-13-01",
                            "2026-00-10",
                            "0000-01-01",
                            "2026-1-01",
                            "+2026-01-01",
                            "2026-12-10T10:00:00.1234567890Z",
                            "0001-01-01T00:00:00+01:00"}) {
        EXPECT_FALSE(ParseIsoTime(bad)) << bad;
    }
}

}  // namespace
}  // namespace zx840
