-- The tables of shop_large.sql for SQLite; the script's own INSERT and
-- UPDATE statements fill them on both sides.
CREATE TABLE Digits (D INTEGER NOT NULL PRIMARY KEY);
INSERT INTO Digits VALUES (0), (1), (2), (3), (4), (5), (6), (7), (8), (9);
CREATE TABLE Big (Id INTEGER NOT NULL PRIMARY KEY, Cat INTEGER, Title VARCHAR(100), Amount INTEGER, Ref INTEGER);
CREATE TABLE Refs (Id INTEGER NOT NULL PRIMARY KEY, Code INTEGER, Name VARCHAR(100));
CREATE INDEX BigRef ON Big (Ref);
