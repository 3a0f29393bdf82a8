-- The tables and rows of shop_joins.sql for SQLite, made the same way.
CREATE TABLE Digits (D INTEGER NOT NULL PRIMARY KEY);
INSERT INTO Digits VALUES (0), (1), (2), (3), (4), (5), (6), (7), (8), (9);
CREATE TABLE Sheets (Id INTEGER NOT NULL PRIMARY KEY, Code INTEGER, Title VARCHAR(20));
CREATE TABLE Notes (Id INTEGER NOT NULL PRIMARY KEY, SheetId INTEGER, Kind INTEGER, Amount INTEGER);
CREATE INDEX NotesSheet ON Notes (SheetId);
INSERT INTO Sheets SELECT a.D * 1000 + b.D * 100 + c.D * 10 + e.D + 1, a.D * 1000 + b.D * 100 + c.D * 10 + e.D + 1, 'Sheet ' || CAST(a.D * 1000 + b.D * 100 + c.D * 10 + e.D + 1 AS VARCHAR(10)) FROM Digits a, Digits b, Digits c, Digits e WHERE a.D < 2;
INSERT INTO Notes SELECT a.D * 1000 + b.D * 100 + c.D * 10 + e.D + 1, e.D * 200 + c.D * 20 + b.D * 2 + a.D + 1, c.D, a.D * 10 + e.D FROM Digits a, Digits b, Digits c, Digits e WHERE a.D < 4;
