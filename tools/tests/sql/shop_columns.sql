-- Generated and computed columns on the shop (run after shop_setup.sql): a
-- generated column is stored when a row is written and again when a column
-- it reads changes; a computed one is worked out whenever a row is read, in
-- live and in sorted results and in conditions. A "-- sqlite:" line gives
-- SQLite's form of the statement (its stored and virtual generated columns).

-- sqlite: CREATE TABLE Lines (Id INTEGER NOT NULL PRIMARY KEY, Qty INTEGER, Price INTEGER, Note VARCHAR(20), Total INTEGER GENERATED ALWAYS AS (Qty * Price) STORED, Next INTEGER GENERATED ALWAYS AS (Qty + 1) VIRTUAL)
CREATE TABLE Lines (
  Id INTEGER NOT NULL,
  Qty INTEGER,
  Price INTEGER,
  Note VARCHAR(20),
  Total INTEGER GENERATED ALWAYS AS (Qty * Price),
  Next INTEGER COMPUTED ALWAYS AS (Qty + 1),
  CONSTRAINT LinesKey PRIMARY KEY (Id)
);
-- sqlite: same
INSERT INTO Lines (Id, Qty, Price) VALUES (1, 2, 10), (2, 3, 7), (3, NULL, 4);
-- sqlite: same
SELECT Id, Qty, Price, Total, Next FROM Lines;
-- sqlite: same
UPDATE Lines SET Qty = 5 WHERE Id = 1;
-- A change to a column neither expression reads keeps the stored total.
-- sqlite: same
UPDATE Lines SET Note = 'checked' WHERE Id = 2;
-- sqlite: same
UPDATE Lines SET Price = Price * 2, Qty = 1 WHERE Id = 3;
-- sqlite: same
SELECT Id, Qty, Price, Note, Total, Next FROM Lines;
-- sqlite: same
SELECT Id, Next FROM Lines ORDER BY Total DESC;
-- sqlite: same
SELECT Id FROM Lines WHERE Next = 4;
-- sqlite: same
SELECT Next * 10 FROM Lines WHERE Id = 1;
-- A value given for either column is replaced by its expression (SQLite
-- refuses such a statement).
INSERT INTO Lines (Id, Qty, Price, Total, Next) VALUES (4, 1, 1, 99, 99);
SELECT Id, Total, Next FROM Lines WHERE Id = 4;
