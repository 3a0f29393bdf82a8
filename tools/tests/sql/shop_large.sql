-- Joins and sorts whose results are several times what a result table keeps
-- in memory (50,000 rows), so that their rows go to the result's file in
-- runs and come back through read-ahead, and the sorts gather their keys in
-- runs that are merged (run after shop_setup.sql). SQLite's copy of the rows
-- comes from shop_large_sqlite.sql; each query's rows are compared with
-- SQLite's, in order where it sorts.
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
CREATE TABLE Big (
  Id INTEGER NOT NULL,
  Cat INTEGER,
  Title VARCHAR(100),
  Amount INTEGER,
  Ref INTEGER,
  CONSTRAINT BigKey PRIMARY KEY (Id)
);
CREATE TABLE Refs (
  Id INTEGER NOT NULL,
  Code INTEGER,
  Name VARCHAR(100),
  CONSTRAINT RefsKey PRIMARY KEY (Id)
);
CREATE INDEX BigRef ON Big (Ref);
-- sqlite: same
INSERT INTO Big SELECT a.D * 10000 + b.D * 1000 + c.D * 100 + d.D * 10 + e.D + 1, d.D * 10 + b.D, 'Item ' || CAST(e.D * 1000 + d.D * 100 + c.D * 10 + b.D AS VARCHAR(10)), e.D * 10000 + c.D * 1000 + a.D * 100 + b.D * 10 + d.D, b.D * 1000 + c.D * 100 + d.D * 10 + e.D + a.D * 500 + 1 FROM Digits a, Digits b, Digits c, Digits d, Digits e WHERE a.D < 5;
-- sqlite: same
INSERT INTO Refs SELECT a.D * 1000 + b.D * 100 + c.D * 10 + d.D + 1, d.D * 1000 + c.D * 100 + b.D * 10 + a.D + 1, 'Ref ' || CAST(a.D * 1000 + b.D * 100 + c.D * 10 + d.D + 1 AS VARCHAR(10)) FROM Digits a, Digits b, Digits c, Digits d;
-- sqlite: same
UPDATE Big SET Cat = NULL WHERE Amount < 5000;
-- sqlite: same
UPDATE Big SET Title = NULL WHERE Cat = 37;
-- sqlite: same
UPDATE Big SET Ref = NULL WHERE Cat = 55;
-- sqlite: same
SELECT COUNT(*), COUNT(Title), COUNT(Cat), COUNT(Ref), SUM(Amount) FROM Big;
-- Joins through the primary key of Refs and through the index on Big.Ref,
-- with ON and in WHERE.
-- sqlite unordered: same
SELECT b.Id, r.Name FROM Big b INNER JOIN Refs r ON r.Id = b.Ref;
-- sqlite unordered: same
SELECT b.Id, r.Name FROM Big b, Refs r WHERE r.Id = b.Ref;
-- sqlite unordered: same
SELECT r.Id, b.Id, b.Amount, r.Name FROM Refs r INNER JOIN Big b ON b.Ref = r.Id WHERE r.Code > 100;
-- sqlite unordered: same
SELECT r.Id, b.Id, b.Amount, r.Name FROM Refs r, Big b WHERE b.Ref = r.Id AND r.Code > 100;
-- Joins on a column without an index, hashed.
-- sqlite unordered: same
SELECT b.Id, r.Id, r.Code, b.Title FROM Big b INNER JOIN Refs r ON r.Code = b.Ref;
-- sqlite unordered: same
SELECT b.Id, r.Id, r.Code, b.Title FROM Big b, Refs r WHERE r.Code = b.Ref;
-- Left outer joins: rows of Big without a partner get NULLs.
-- sqlite unordered: same
SELECT b.Id, r.Name FROM Big b LEFT OUTER JOIN Refs r ON r.Code = b.Ref;
-- sqlite: same
SELECT r.Name, b.Id FROM Big b LEFT OUTER JOIN Refs r ON r.Id = b.Ref ORDER BY r.Name DESC, b.Id;
-- Sorted joins.
-- sqlite: same
SELECT r.Name, b.Title, b.Id FROM Big b INNER JOIN Refs r ON r.Code = b.Ref ORDER BY r.Name, b.Id;
-- sqlite: same
SELECT b.Amount, r.Code, r.Name FROM Big b, Refs r WHERE r.Id = b.Ref ORDER BY b.Amount DESC;
-- Sorts of all rows: text with ties (each title five times; the columns
-- shown follow from the title, so the ties' order shows nowhere) and NULLs,
-- ascending and descending; integers; two keys.
-- sqlite: same
SELECT Title, Cat FROM Big ORDER BY Title;
-- sqlite: same
SELECT Title, Cat FROM Big ORDER BY Title DESC;
-- sqlite: same
SELECT Id, Amount, Title FROM Big ORDER BY Amount;
-- sqlite: same
SELECT Cat, Id, Title FROM Big ORDER BY Cat DESC, Id;
-- sqlite: same
SELECT Cat, Title, Id FROM Big ORDER BY Cat, Title DESC, Id;
-- sqlite: same
SELECT Id, Ref, Title FROM Big ORDER BY Ref, Id DESC;
