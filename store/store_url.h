// Where results are kept: a store named by a URL, "sqlite:PATH" or
// "postgresql://USER[:PASSWORD]@HOST[:PORT]/DBNAME[?sslmode=...]". A URL is
// never shown with its password: Display() masks it.
#pragma once

#include <optional>
#include <string>

namespace zx840 {

enum class StoreKind { Sqlite, Postgresql };

struct StoreUrl {
    StoreKind kind = StoreKind::Sqlite;
    std::string path;  // SQLite: the database file
    // PostgreSQL: an empty password leaves it to PGPASSWORD or ~/.pgpass.
    std::string user;
    std::string password;
    std::string host;
    int port = 5432;
    std::string database;
    std::string sslmode;  // passed through when given

    // The URL for messages and listings: the password as "***".
    std::string Display() const;
    // The URL without its password: names the store's spool, so a changed
    // password still finds the results kept for it.
    std::string Identity() const;
};

struct StoreUrlParse {
    std::optional<StoreUrl> url;
    std::string error;  // why the text is no store URL; never holds the password
};

StoreUrlParse ParseStoreUrl(const std::string& text);

// The environment variable that names the store when no --db is given.
inline constexpr char kStoreEnvironment[] = "ZX840_DB";

// The per-user data folder of the program: $XDG_DATA_HOME/Orvalisto, or
// ~/.local/share/Orvalisto.
std::string DataFolder();
// The default store: results.sqlite in the data folder.
std::string DefaultStorePath();
// The folder of the local spool: the data folder, beside the default store.
std::string SpoolFolder();

// The store to use: `given` (from --db) when not empty, else ZX840_DB when
// set, else nothing (the tool stores only when asked).
std::optional<std::string> ChosenStoreText(const std::string& given);

// Replaces every occurrence of `secret` in `text` by "***": driver messages
// pass through this before anyone sees them.
std::string Scrubbed(std::string text, const std::string& secret);

}  // namespace zx840
