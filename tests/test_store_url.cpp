// Store URLs, masked passwords and the times of the history filters.
#include <gtest/gtest.h>

#include "store/result.h"
#include "store/store_url.h"

namespace zx840 {
namespace {

TEST(StoreUrlText, ParsesMasksAndRefuses) {
    const auto pg =
        ParseStoreUrl("postgresql://line%40a:p%3Ass@db.example:6543/results?sslmode=require");
    ASSERT_TRUE(pg.url) << pg.error;
    EXPECT_EQ(pg.url->kind, StoreKind::Postgresql);
    EXPECT_EQ(pg.url->user, "line@a");
    EXPECT_EQ(pg.url->password, "p:ss");
    EXPECT_EQ(pg.url->host, "db.example");
    EXPECT_EQ(pg.url->port, 6543);
    EXPECT_EQ(pg.url->database, "results");
    EXPECT_EQ(pg.url->sslmode, "require");
    EXPECT_EQ(pg.url->Display(), "postgresql://line@a:***@db.example:6543/results?sslmode=require");
    EXPECT_EQ(pg.url->Identity().find("***"), std::string::npos);
    const auto noPassword = ParseStoreUrl("postgresql://u@h/d");
    ASSERT_TRUE(noPassword.url);
    EXPECT_EQ(noPassword.url->port, 5432);
    EXPECT_EQ(noPassword.url->password, "");
    EXPECT_EQ(noPassword.url->Display(), "postgresql://u@h:5432/d");
    const auto sqlite = ParseStoreUrl("sqlite:/tmp/a b.sqlite");
    ASSERT_TRUE(sqlite.url);
    EXPECT_EQ(sqlite.url->path, "/tmp/a b.sqlite");
    for (const char* bad : {"mysql://u:pw@h/d", "postgresql://u:pw@h", "postgresql://:pw@h/d",
                            "postgresql://u:pw@h:99999/d", "postgresql://u:pw@h/d?x=1",
                            "sqlite:", "postgresql://u:pw@h:5x/d", "postgresql://u:p%zz@h/d"}) {
        const auto parsed = ParseStoreUrl(bad);
        EXPECT_FALSE(parsed.url) << bad;
        EXPECT_EQ(parsed.error.find("pw"), std::string::npos) << parsed.error;
    }
    EXPECT_EQ(Scrubbed("a secret and secret", "secret"), "a *** and ***");
    EXPECT_EQ(ParseIsoTime("2026-12-08T10:00:00Z"), 1796724000000);
    EXPECT_EQ(ParseIsoTime("2026-12-08T11:00:00+01:00"), 1796724000000);
    EXPECT_EQ(ParseIsoTime("2026-12-08"), 1796688000000);
    EXPECT_EQ(IsoTimeUtc(1796724000123), "2026-12-08T10:00:00.123Z");
    EXPECT_FALSE(ParseIsoTime("yesterday"));
}

}  // namespace
}  // namespace zx840
