-- A damaged version 2 file: the subscription column "expanded" is missing, so the upgrade
-- fails part-way, after it has already dropped "count".
CREATE TABLE IF NOT EXISTS "core_config" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "type" TEXT NOT NULL, "tags" TEXT NOT NULL, "data" TEXT NULL, "delay" INTEGER NOT NULL, "sub_id" INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS "subscription" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "url" TEXT NOT NULL, "count" INTEGER NOT NULL DEFAULT 0, "timestamp" INTEGER NOT NULL, "age_secret_key" TEXT NULL, "age_public_key" TEXT NULL);
CREATE TABLE IF NOT EXISTS "geo_data" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "type" TEXT NOT NULL, "url" TEXT NOT NULL, "timestamp" INTEGER NOT NULL, "category_count" INTEGER NOT NULL, "rule_count" INTEGER NOT NULL);
INSERT INTO "subscription" VALUES (1, 'Provider', 'https://sub.example/a', 4, 1700000000, NULL, NULL);
INSERT INTO "core_config" VALUES (1, 'manual', 'outbound', 'vless,tcp,reality', 'e30=', 120, 0);
PRAGMA user_version = 2;
