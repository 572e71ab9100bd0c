-- The programme guide's table. Rows are read with "SELECT *" by column
-- position, so the order of the columns is part of the file format:
-- 0 id, 1 channelId, 2 title, 3 subtitle, 4 description, 5 duration,
-- 6 startDate, 7 endDate, 8 coverUrl, 9 genres, 10 ageRating, 11 seriesUid,
-- 13 barred, 17 recordable. Positions 12 and 14 to 16 are kept free.
-- Times are whole seconds since 1970 (UTC); ids are 64-bit.
CREATE TABLE IF NOT EXISTS programs (
  id INTEGER PRIMARY KEY,
  channelId INTEGER NOT NULL DEFAULT 0,
  title TEXT NOT NULL DEFAULT '',
  subtitle TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  duration INTEGER NOT NULL DEFAULT 0,
  startDate INTEGER NOT NULL DEFAULT 0,
  endDate INTEGER NOT NULL DEFAULT 0,
  coverUrl TEXT NOT NULL DEFAULT '',
  genres TEXT NOT NULL DEFAULT '',
  ageRating INTEGER NOT NULL DEFAULT 0,
  seriesUid TEXT NOT NULL DEFAULT '',
  reserved12 TEXT,
  barred INTEGER NOT NULL DEFAULT 0,
  reserved14 TEXT,
  reserved15 TEXT,
  reserved16 TEXT,
  recordable INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS programs_channel_start ON programs (channelId, startDate);
CREATE INDEX IF NOT EXISTS programs_start ON programs (startDate);
