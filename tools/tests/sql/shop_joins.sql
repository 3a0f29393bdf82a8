-- Joins over a few thousand rows written with ON and with WHERE, over an
-- index and over columns without one (outer join included), and grouped,
-- distinct and sorted results over them (run after shop_setup.sql). SQLite's
-- copy of the rows comes from shop_joins_sqlite.sql; a "-- sqlite:" line
-- compares a query's rows as in shop_queries.sql.
CREATE TABLE Digits (
  D INTEGER NOT NULL,
  CONSTRAINT DigitsKey PRIMARY KEY (D)
);
INSERT INTO Digits VALUES (0);
INSERT INTO Digits VALUES (1);
INSERT INTO Digits VALUES (2);
INSERT INTO Digits VALUES (3);
INSERT INTO Digits VALUES (4);
INSERT INTO Digits VALUES (5);
INSERT INTO Digits VALUES (6);
INSERT INTO Digits VALUES (7);
INSERT INTO Digits VALUES (8);
INSERT INTO Digits VALUES (9);
CREATE TABLE Sheets (
  Id INTEGER NOT NULL,
  Code INTEGER,
  Title VARCHAR(20),
  CONSTRAINT SheetsKey PRIMARY KEY (Id)
);
CREATE TABLE Notes (
  Id INTEGER NOT NULL,
  SheetId INTEGER,
  Kind INTEGER,
  Amount INTEGER,
  CONSTRAINT NotesKey PRIMARY KEY (Id)
);
CREATE INDEX NotesSheet ON Notes (SheetId);
INSERT INTO Sheets SELECT a.D * 1000 + b.D * 100 + c.D * 10 + e.D + 1, a.D * 1000 + b.D * 100 + c.D * 10 + e.D + 1, 'Sheet ' || CAST(a.D * 1000 + b.D * 100 + c.D * 10 + e.D + 1 AS VARCHAR(10)) FROM Digits a, Digits b, Digits c, Digits e WHERE a.D < 2;
INSERT INTO Notes SELECT a.D * 1000 + b.D * 100 + c.D * 10 + e.D + 1, e.D * 200 + c.D * 20 + b.D * 2 + a.D + 1, c.D, a.D * 10 + e.D FROM Digits a, Digits b, Digits c, Digits e WHERE a.D < 4;

-- sqlite: same
SELECT n.Id, s.Title FROM Notes n, Sheets s WHERE s.Id = n.SheetId AND n.Kind = 3 ORDER BY n.Id;
-- sqlite: same
SELECT n.Id, s.Title FROM Notes n INNER JOIN Sheets s ON s.Id = n.SheetId WHERE n.Kind = 3 ORDER BY n.Id;
-- sqlite: same
SELECT s.Id, n.Id, n.Amount FROM Sheets s, Notes n WHERE n.SheetId = s.Id AND s.Id < 60 ORDER BY s.Id, n.Id;
-- sqlite: same
SELECT n.Id, s.Title FROM Notes n INNER JOIN Sheets s ON s.Code = n.SheetId WHERE n.Kind = 5 ORDER BY n.Id;
-- sqlite: same
SELECT n.Id, s.Id, d.D FROM Notes n, Sheets s, Digits d WHERE s.Code = n.SheetId AND d.D = n.Kind AND n.Amount < 5 ORDER BY n.Id;
-- sqlite: same
SELECT s.Id, n.Id FROM Sheets s LEFT OUTER JOIN Notes n ON n.Amount = s.Code AND n.Kind = 0 WHERE s.Id BETWEEN 35 AND 45 ORDER BY s.Id, n.Id;
-- sqlite: same
SELECT n.Kind, COUNT(*), SUM(n.Amount), MIN(s.Title), MAX(s.Id) FROM Notes n, Sheets s WHERE s.Id = n.SheetId GROUP BY n.Kind ORDER BY n.Kind;
-- sqlite: same
SELECT n.Kind, COUNT(*), SUM(s.Code) FROM Notes n INNER JOIN Sheets s ON s.Code = n.SheetId GROUP BY n.Kind ORDER BY n.Kind;
-- sqlite: same
SELECT COUNT(*), SUM(n.Amount) FROM Sheets s INNER JOIN Notes n ON n.SheetId = s.Id;
-- sqlite: same
SELECT COUNT(*), SUM(n.Amount) FROM Sheets s, Notes n WHERE n.SheetId = s.Code;
-- sqlite unordered: same
SELECT DISTINCT n.Amount FROM Notes n, Sheets s WHERE s.Id = n.SheetId AND n.Kind < 2;
-- sqlite: same
SELECT n.Id, n.Amount FROM Notes n WHERE n.Kind = 7 ORDER BY n.Amount DESC, n.Id;
-- sqlite: same
SELECT n.Amount, COUNT(*) FROM Notes n GROUP BY n.Amount ORDER BY n.Amount;
-- Grouping and DISTINCT find their groups by a hash of the grouped values:
-- text, two columns, NULL keys from an outer join, HAVING, distinct counts,
-- groups sorted by an aggregate, and DISTINCT over text and over two columns.
-- sqlite: same
SELECT s.Title, COUNT(*), SUM(n.Amount) FROM Notes n INNER JOIN Sheets s ON s.Id = n.SheetId WHERE n.Kind = 4 GROUP BY s.Title ORDER BY s.Title;
-- sqlite: same
SELECT n.Kind, n.Amount, COUNT(*), MIN(n.Id), MAX(n.SheetId) FROM Notes n GROUP BY n.Kind, n.Amount ORDER BY n.Kind, n.Amount;
-- sqlite: same
SELECT s.Code, COUNT(*), SUM(n.Kind) FROM Notes n LEFT OUTER JOIN Sheets s ON s.Code = n.Amount GROUP BY s.Code ORDER BY s.Code;
-- sqlite: same
SELECT n.SheetId, COUNT(*), SUM(n.Amount) FROM Notes n GROUP BY n.SheetId HAVING COUNT(*) > 2 ORDER BY n.SheetId;
-- sqlite: same
SELECT n.Amount, COUNT(DISTINCT n.Kind), COUNT(*) FROM Notes n GROUP BY n.Amount ORDER BY n.Amount;
-- sqlite: same
SELECT n.Amount, SUM(n.SheetId) FROM Notes n WHERE n.Id > 1000 GROUP BY n.Amount ORDER BY 2 DESC, 1;
-- sqlite: same
SELECT DISTINCT s.Title FROM Notes n INNER JOIN Sheets s ON s.Id = n.SheetId WHERE n.Amount = 7 ORDER BY s.Title;
-- sqlite: same
SELECT DISTINCT n.Kind, n.Amount FROM Notes n WHERE n.Amount < 12 ORDER BY n.Kind, n.Amount;
-- sqlite unordered: same
SELECT DISTINCT s.Code FROM Notes n LEFT OUTER JOIN Sheets s ON s.Code = n.Amount;
-- sqlite: same
SELECT COUNT(*) FROM (SELECT DISTINCT n.SheetId, n.Kind FROM Notes n) d;
-- sqlite: same
SELECT n.Id, n.Amount, n.Kind FROM Notes n WHERE n.SheetId < 300 ORDER BY n.Amount DESC, n.Kind, n.Id;
-- The same joins in both forms: three tables, a join on columns without an
-- index feeding groups, and joined rows sorted on a column without one.
-- sqlite: same
SELECT n.Id, s.Id, d.D FROM Notes n INNER JOIN Sheets s ON s.Code = n.SheetId INNER JOIN Digits d ON d.D = n.Kind WHERE n.Amount < 5 ORDER BY n.Id;
-- sqlite: same
SELECT n.Kind, COUNT(*), MAX(s.Title) FROM Sheets s, Notes n WHERE s.Code = n.Amount GROUP BY n.Kind ORDER BY n.Kind;
-- sqlite: same
SELECT n.Kind, COUNT(*), MAX(s.Title) FROM Sheets s INNER JOIN Notes n ON s.Code = n.Amount GROUP BY n.Kind ORDER BY n.Kind;
-- sqlite: same
SELECT s.Title, n.Amount, n.Id FROM Notes n, Sheets s WHERE s.Id = n.SheetId AND n.Amount > 35 ORDER BY n.Amount DESC, s.Title, n.Id;
-- sqlite: same
SELECT s.Title, n.Amount, n.Id FROM Notes n INNER JOIN Sheets s ON s.Id = n.SheetId WHERE n.Amount > 35 ORDER BY n.Amount DESC, s.Title, n.Id;
-- sqlite unordered: same
SELECT DISTINCT s.Code, n.Kind FROM Sheets s, Notes n WHERE n.SheetId = s.Id AND s.Code < 100;
-- Rows written into the result as their columns are stored, with the sort
-- keys gathered as they are written: a hashed outer join with a condition
-- beyond its equality (NULL rows among text sorted descending with ties), a
-- sorted join cut by RANGE, and sorted set operations whose later rows go or
-- come after the first query's were written.
-- sqlite: same
SELECT s.Title, n.Kind, n.Id FROM Sheets s LEFT OUTER JOIN Notes n ON n.Amount = s.Code AND n.Kind > 6 WHERE s.Id BETWEEN 20 AND 40 ORDER BY s.Title DESC, n.Kind, n.Id;
-- sqlite: same
SELECT n.Kind, s.Title FROM Notes n, Sheets s WHERE s.Code = n.Amount AND n.SheetId < 150 ORDER BY n.Kind DESC, s.Title;
-- sqlite: SELECT n.Amount, n.Id, s.Title FROM Notes n INNER JOIN Sheets s ON s.Id = n.SheetId ORDER BY n.Amount DESC, n.Id LIMIT 15 OFFSET 20
SELECT n.Amount, n.Id, s.Title FROM Notes n INNER JOIN Sheets s ON s.Id = n.SheetId ORDER BY n.Amount DESC, n.Id RANGE 21 TO 35;
-- sqlite: same
SELECT n.Amount FROM Notes n WHERE n.Kind = 1 UNION SELECT s.Code FROM Sheets s WHERE s.Code < 60 ORDER BY 1;
-- sqlite unordered: same
SELECT n.Amount FROM Notes n WHERE n.Kind = 1 EXCEPT SELECT s.Code FROM Sheets s WHERE s.Code < 20;
