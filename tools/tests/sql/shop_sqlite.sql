-- The shop's tables (shop_setup.sql) for SQLite, the peer whose answers the
-- end-to-end tests compare with the engine's: keys and checks are the shop's,
-- the text index is an FTS5 table over the notes that a trigger fills. The
-- tests then run the INSERT statements of shop_setup.sql on it, so that both
-- hold the same rows.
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
CREATE TRIGGER ProductWordsFill AFTER INSERT ON Products WHEN new.Notes IS NOT NULL
BEGIN
  INSERT INTO ProductWords VALUES (new.Sku, new.Notes);
END;
