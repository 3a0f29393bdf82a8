-- The shop database: customers, products and orders with primary, unique
-- and foreign keys, CHECK constraints (one with its own error code and
-- message), indexes and a text index; then the rows, and inserts that break
-- each kind of constraint. @FOLDER@ is replaced by the test with the
-- database's own folder.
CREATE DATABASE Shop PATH '@FOLDER@' DESCRIPTION 'Shop of the end-to-end tests';
.database Shop

CREATE TABLE Customers (
  Id INTEGER NOT NULL,
  Name VARCHAR(30) NOT NULL,
  City VARCHAR(30),
  Email VARCHAR(40),
  CONSTRAINT CustomersKey PRIMARY KEY (Id),
  CONSTRAINT CustomersEmail UNIQUE (Email)
);
CREATE TABLE Products (
  Sku VARCHAR(10) NOT NULL,
  Title VARCHAR(40) NOT NULL,
  Price INTEGER NOT NULL,
  Stock INTEGER DEFAULT 0,
  Notes VARCHAR(200),
  CONSTRAINT ProductsKey PRIMARY KEY (Sku),
  CONSTRAINT PricePositive CHECK (Price > 0),
  CONSTRAINT StockNotNegative CHECK (Stock >= 0)
    ERROR CODE 10001 MESSAGE 'Stock cannot go below zero'
);
CREATE TABLE Orders (
  OrderNo INTEGER NOT NULL,
  CustomerId INTEGER,
  Sku VARCHAR(10) NOT NULL,
  Qty INTEGER NOT NULL,
  CONSTRAINT OrdersKey PRIMARY KEY (OrderNo),
  CONSTRAINT OrdersCustomer FOREIGN KEY (CustomerId) REFERENCES Customers (Id),
  CONSTRAINT OrdersProduct FOREIGN KEY (Sku) REFERENCES Products (Sku),
  CONSTRAINT QtyPositive CHECK (Qty > 0)
);
CREATE TABLE StockLog (
  Sku VARCHAR(10) NOT NULL,
  Delta INTEGER NOT NULL
);
CREATE INDEX OrdersByCustomer ON Orders (CustomerId);
CREATE INDEX ProductsByPrice ON Products (Price DESC);
CREATE TEXT INDEX ProductWords ON Products (Notes);

INSERT INTO Customers VALUES
  (1, 'Anna', 'Oslo', 'anna@example.com'),
  (2, 'Bert', 'Bern', 'bert@example.com'),
  (3, 'Carla', 'Oslo', NULL),
  (4, 'Dora', NULL, 'dora@example.com');
INSERT INTO Customers (Id, Name, City, Email) VALUES (5, 'Emil', 'Lyon', 'emil@example.com');
INSERT INTO Products VALUES
  ('A100', 'Apple juice', 3, 50, 'fresh apple juice from the orchard'),
  ('B200', 'Rye bread', 2, 20, 'rye bread baked daily'),
  ('C300', 'Cheese', 9, 10, 'aged mountain cheese'),
  ('D400', 'Dates', 6, 0, NULL),
  ('E500', 'Espresso beans', 12, 5, 'dark roasted beans, fresh every week');
INSERT INTO Products (Sku, Title, Price) VALUES ('F600', 'Figs', 4);
INSERT INTO Orders VALUES
  (1, 1, 'A100', 2),
  (2, 1, 'B200', 1),
  (3, 2, 'C300', 3),
  (4, 3, 'A100', 5),
  (5, NULL, 'E500', 1),
  (6, 2, 'A100', 1),
  (7, 3, 'C300', 2);

-- Each of these breaks a constraint and leaves the table as it was; SQLite,
-- holding the same rows, refuses each of them too.
-- sqlite: same
INSERT INTO Customers VALUES (1, 'Again', 'Oslo', 'again@example.com');
-- sqlite: same
INSERT INTO Customers VALUES (6, 'Fred', 'Oslo', 'anna@example.com');
-- sqlite: same
INSERT INTO Customers VALUES (7, NULL, 'Oslo', 'nobody@example.com');
-- sqlite: same
INSERT INTO Products VALUES ('G700', 'Grapes', 0, 1, NULL);
-- sqlite: same
INSERT INTO Products VALUES ('G700', 'Grapes', 5, -1, NULL);
-- sqlite: same
INSERT INTO Orders VALUES (8, 99, 'A100', 1);
-- sqlite: same
INSERT INTO Orders VALUES (8, 1, 'Z999', 1);
-- sqlite: same
INSERT INTO Orders VALUES (8, 1, 'A100', 0);

-- sqlite: same
SELECT Id, Name, City, Email FROM Customers ORDER BY Id;
-- sqlite: same
SELECT Sku, Title, Price, Stock FROM Products ORDER BY Sku;
-- sqlite: same
SELECT COUNT(*) FROM Orders;
