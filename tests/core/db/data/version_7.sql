-- A file as version 7 wrote it: the country code is gone, panel and mode exist, no user agent
-- and no manual groups yet.
CREATE TABLE IF NOT EXISTS "core_config" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "type" TEXT NOT NULL, "tags" TEXT NOT NULL, "data" TEXT NULL, "delay" INTEGER NOT NULL, "sub_id" INTEGER NOT NULL, "favorite" INTEGER NOT NULL DEFAULT 0 CHECK ("favorite" IN (0, 1)));
CREATE TABLE IF NOT EXISTS "subscription" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "url" TEXT NOT NULL, "timestamp" INTEGER NOT NULL, "age_secret_key" TEXT NULL, "age_public_key" TEXT NULL, "hwid_enabled" INTEGER NOT NULL DEFAULT 0 CHECK ("hwid_enabled" IN (0, 1)), "hwid" TEXT NULL, "upload_bytes" INTEGER NULL, "download_bytes" INTEGER NULL, "total_bytes" INTEGER NULL, "expire_timestamp" INTEGER NULL, "user_info_updated_at" INTEGER NULL, "panel" TEXT NOT NULL DEFAULT 'generic', "mode" TEXT NOT NULL DEFAULT 'appManaged');
CREATE TABLE IF NOT EXISTS "geo_data" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "type" TEXT NOT NULL, "url" TEXT NOT NULL, "timestamp" INTEGER NOT NULL, "category_count" INTEGER NOT NULL, "rule_count" INTEGER NOT NULL, "installed" INTEGER NOT NULL DEFAULT 1 CHECK ("installed" IN (0, 1)));
CREATE TABLE IF NOT EXISTS "routing_profile" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "data" TEXT NOT NULL, "advanced" INTEGER NOT NULL DEFAULT 0 CHECK ("advanced" IN (0, 1)));
CREATE TABLE IF NOT EXISTS "connection_config" ("id" INTEGER NOT NULL DEFAULT 1, "configuration_json" TEXT NOT NULL DEFAULT '{}', PRIMARY KEY ("id"), CHECK (id = 1));
INSERT INTO "subscription" VALUES (1, 'Panel', 'https://panel.example/sub', 1700000000, NULL, NULL, 1, 'hw-1', 1000, 2000, 50000, 1800000000, 1700000050, 'remnawave', 'providerManaged');
INSERT INTO "subscription" VALUES (2, 'Keys', 'https://sub.example/age', 1700000100, 'AGE-SECRET-KEY-1QYQSZQGPQYQSZQGPQYQSZQGPQYQSZQGPQYQSZQGPQYQSZQGPQYQSZQGPQ', 'age1qyqszqgpqyqszqgpqyqszqgpqyqszqgpqyqszqgpqyqszqgpqyqs0ha7nm', 0, NULL, NULL, NULL, NULL, NULL, NULL, 'generic', 'appManaged');
INSERT INTO "core_config" VALUES (1, 'provider profile', 'Remnawave', '', 'e30=', 9000, 1, 0);
INSERT INTO "core_config" VALUES (2, 'hidden outbound', 'outbound', 'vless,grpc,tls', 'e30=', 80, 1, 1);
INSERT INTO "core_config" VALUES (3, 'manual', 'outbound', 'ss,,', 'e30=', 11000, 0, 0);
INSERT INTO "geo_data" VALUES (-1, 'geoip', 'ip', 'https://data.example/geoip.dat', 1700000000, 250, 90000, 1);
INSERT INTO "geo_data" VALUES (4, 'staged', 'ip', 'https://data.example/staged.dat', 1700000003, 0, 0, 0);
INSERT INTO "routing_profile" VALUES (1, 'Basic', 'e30=', 0);
INSERT INTO "routing_profile" VALUES (2, 'Template', 'e30=', 1);
PRAGMA user_version = 7;
