-- A file as version 1 wrote it: no age keys, the old subscription counters, no favourites.
CREATE TABLE IF NOT EXISTS "core_config" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "type" TEXT NOT NULL, "tags" TEXT NOT NULL, "data" TEXT NULL, "delay" INTEGER NOT NULL, "sub_id" INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS "subscription" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "url" TEXT NOT NULL, "count" INTEGER NOT NULL DEFAULT 0, "expanded" INTEGER NOT NULL DEFAULT 1 CHECK ("expanded" IN (0, 1)), "timestamp" INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS "geo_data" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "type" TEXT NOT NULL, "url" TEXT NOT NULL, "timestamp" INTEGER NOT NULL, "category_count" INTEGER NOT NULL, "rule_count" INTEGER NOT NULL);
INSERT INTO "subscription" VALUES (1, 'Provider', 'https://sub.example/a', 12, 0, 1700000000);
INSERT INTO "subscription" VALUES (2, 'Second', 'https://sub.example/b', 0, 1, 1700000100);
INSERT INTO "core_config" VALUES (1, 'manual', 'outbound', 'vless,tcp,reality', 'eyJvdXRib3VuZHMiOltdfQ==', 120, 0);
INSERT INTO "core_config" VALUES (2, 'from sub', 'outbound', 'vmess,ws,tls', NULL, 10000, 1);
INSERT INTO "core_config" VALUES (3, 'raw one', 'raw', '', 'e30=', 345, 0);
INSERT INTO "core_config" VALUES (5, 'Ünïcode ✓', 'outbound', 'trojan,,tls', 'e30=', 9000, 2);
INSERT INTO "geo_data" VALUES (-1, 'geoip', 'ip', 'https://data.example/geoip.dat', 1700000000, 250, 90000);
INSERT INTO "geo_data" VALUES (-2, 'geosite', 'domain', 'https://data.example/geosite.dat', 1700000001, 1400, 400000);
INSERT INTO "geo_data" VALUES (1, 'custom', 'domain', 'https://data.example/custom.dat', 1700000002, 3, 40);
PRAGMA user_version = 1;
