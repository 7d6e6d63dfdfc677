-- A file as version 4 wrote it: version 3 with the device identifier columns; routing profiles
-- still without the advanced flag, routing data without the installed flag.
CREATE TABLE IF NOT EXISTS "core_config" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "type" TEXT NOT NULL, "tags" TEXT NOT NULL, "data" TEXT NULL, "delay" INTEGER NOT NULL, "sub_id" INTEGER NOT NULL, "country_code" TEXT NULL, "favorite" INTEGER NOT NULL DEFAULT 0 CHECK ("favorite" IN (0, 1)));
CREATE TABLE IF NOT EXISTS "subscription" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "url" TEXT NOT NULL, "timestamp" INTEGER NOT NULL, "age_secret_key" TEXT NULL, "age_public_key" TEXT NULL, "hwid_enabled" INTEGER NOT NULL DEFAULT 0 CHECK ("hwid_enabled" IN (0, 1)), "hwid" TEXT NULL);
CREATE TABLE IF NOT EXISTS "geo_data" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "type" TEXT NOT NULL, "url" TEXT NOT NULL, "timestamp" INTEGER NOT NULL, "category_count" INTEGER NOT NULL, "rule_count" INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS "routing_profile" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "data" TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS "connection_config" ("id" INTEGER NOT NULL DEFAULT 1, "configuration_json" TEXT NOT NULL DEFAULT '{}', PRIMARY KEY ("id"), CHECK (id = 1));
INSERT INTO "subscription" VALUES (1, 'Encrypted', 'https://sub.example/age', 1700000000, 'AGE-SECRET-KEY-1QYQSZQGPQYQSZQGPQYQSZQGPQYQSZQGPQYQSZQGPQYQSZQGPQYQSZQGPQ', 'age1qyqszqgpqyqszqgpqyqszqgpqyqszqgpqyqszqgpqyqszqgpqyqs0ha7nm', 1, 'device-7');
INSERT INTO "subscription" VALUES (2, 'Plain', 'https://sub.example/plain', 1700000500, NULL, NULL, 0, NULL);
INSERT INTO "core_config" VALUES (1, 'manual', 'outbound', 'vless,tcp,reality', 'e30=', 120, 0, 'DE', 1);
INSERT INTO "core_config" VALUES (2, 'from sub', 'outbound', 'vmess,ws,tls', 'e30=', 10000, 1, NULL, 0);
INSERT INTO "core_config" VALUES (3, 'raw one', 'raw', '', 'e30=', 345, 0, NULL, 0);
INSERT INTO "geo_data" VALUES (-1, 'geoip', 'ip', 'https://data.example/geoip.dat', 1700000000, 250, 90000);
INSERT INTO "geo_data" VALUES (-2, 'geosite', 'domain', 'https://data.example/geosite.dat', 1700000001, 1400, 400000);
INSERT INTO "routing_profile" VALUES (1, 'Work', 'eyJydWxlcyI6W119');
INSERT INTO "connection_config" VALUES (1, '{"connection":{"trafficMode":"smart"}}');
PRAGMA user_version = 4;
