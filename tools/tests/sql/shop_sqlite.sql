-- The rows of the shop database (shop_setup.sql) for SQLite, the peer whose
-- answers the end-to-end tests compare with the engine's. Keys and checks
-- are those of the shop; the text index is an FTS5 table over the notes.
CREATE TABLE Customers (
  Id INTEGER NOT NULL PRIMARY KEY,
  Name VARCHAR(30) NOT NULL,
  City VARCHAR(30),
  Email VARCHAR(40) UNIQUE
);
CREATE TABLE Products (
  Sku VARCHAR(10) NOT NULL PRIMARY KEY,
  Title VARCHAR(40) NOT NULL,
  Price INTEGER NOT NULL CHECK (Price > 0),
  Stock INTEGER DEFAULT 0 CHECK (Stock >= 0),
  Notes VARCHAR(200)
);
CREATE TABLE Orders (
  OrderNo INTEGER NOT NULL PRIMARY KEY,
  CustomerId INTEGER REFERENCES Customers (Id),
  Sku VARCHAR(10) NOT NULL REFERENCES Products (Sku),
  Qty INTEGER NOT NULL CHECK (Qty > 0)
);
CREATE VIRTUAL TABLE ProductWords USING fts5(Sku UNINDEXED, Notes);
INSERT INTO Customers VALUES
  (1, 'Anna', 'Oslo', 'anna@example.com'),
  (2, 'Bert', 'Bern', 'bert@example.com'),
  (3, 'Carla', 'Oslo', NULL),
  (4, 'Dora', NULL, 'dora@example.com'),
  (5, 'Emil', 'Lyon', 'emil@example.com');
INSERT INTO Products VALUES
  ('A100', 'Apple juice', 3, 50, 'fresh apple juice from the orchard'),
  ('B200', 'Rye bread', 2, 20, 'rye bread baked daily'),
  ('C300', 'Cheese', 9, 10, 'aged mountain cheese'),
  ('D400', 'Dates', 6, 0, NULL),
  ('E500', 'Espresso beans', 12, 5, 'dark roasted beans, fresh every week'),
  ('F600', 'Figs', 4, 0, NULL);
INSERT INTO Orders VALUES
  (1, 1, 'A100', 2),
  (2, 1, 'B200', 1),
  (3, 2, 'C300', 3),
  (4, 3, 'A100', 5),
  (5, NULL, 'E500', 1),
  (6, 2, 'A100', 1),
  (7, 3, 'C300', 2);
INSERT INTO ProductWords SELECT Sku, Notes FROM Products WHERE Notes IS NOT NULL;
