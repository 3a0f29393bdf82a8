-- Procedures and triggers on the shop (run after shop_setup.sql). Bodies
-- hold ";", so they are written after ".delimiter //".
.delimiter //
CREATE PROCEDURE CustomerTotal (IN Customer INTEGER, OUT Amount INTEGER, OUT Lines INTEGER)
BEGIN
  DECLARE s STATEMENT;
  PREPARE s FROM 'SELECT SUM(o.Qty * p.Price), COUNT(*) INTO ?, ? FROM Orders o INNER JOIN Products p ON p.Sku = o.Sku WHERE o.CustomerId = ?';
  EXECUTE s USING Amount, Lines, Customer;
END
//
CREATE PROCEDURE OrdersOf (IN Customer INTEGER, IN MinQty INTEGER)
BEGIN
  DECLARE c CURSOR WITH RETURN FOR s;
  PREPARE s FROM 'SELECT OrderNo, Sku, Qty FROM Orders WHERE CustomerId = ? AND Qty >= ? ORDER BY OrderNo';
  OPEN c USING Customer, MinQty;
END
//
CREATE PROCEDURE Restock (IN Item VARCHAR(10), IN Units INTEGER)
BEGIN
  IF Units <= 0 THEN
    RAISE ERROR CODE 10002 MESSAGE 'Restock needs a positive number of units';
  END IF;
  EXECUTE IMMEDIATE 'UPDATE Products SET Stock = Stock + ? WHERE Sku = ?' USING Units, Item;
END
//
-- Every order takes its units from the product's stock and records the
-- change in the stock log.
CREATE TRIGGER TakeStock AFTER INSERT ON Orders
BEGIN
  EXECUTE IMMEDIATE 'UPDATE Products SET Stock = Stock - ? WHERE Sku = ?' USING NEWROW.Qty, NEWROW.Sku;
  EXECUTE IMMEDIATE 'INSERT INTO StockLog VALUES (?, ?)' USING NEWROW.Sku, 0 - NEWROW.Qty;
END
//
-- A price may only go up.
CREATE TRIGGER PriceUp BEFORE UPDATE OF Price ON Products
BEGIN
  IF NEWROW.Price < OLDROW.Price THEN
    RAISE ERROR CODE 10003 MESSAGE 'Prices only go up';
  END IF;
END
//
.delimiter ;
.call CustomerTotal(1, NULL, NULL)
.call CustomerTotal(3, NULL, NULL)
.call CustomerTotal(4, NULL, NULL)
.call OrdersOf(1, 1)
.call OrdersOf(3, 3)
.call Restock('D400', 7)
.call Restock('D400', 0)
SELECT Sku, Stock FROM Products WHERE Sku = 'D400';

INSERT INTO Orders VALUES (30, 4, 'A100', 7);
INSERT INTO Orders VALUES (31, 4, 'E500', 2), (32, 5, 'A100', 1);
SELECT Sku, Stock FROM Products ORDER BY Sku;
SELECT Sku, Delta FROM StockLog ORDER BY Sku, Delta;
-- The stock check fails inside the trigger. The trigger runs after the row
-- is written and a single-row INSERT opens no transaction, so the order
-- stays although the statement fails; inside a transaction a rollback takes
-- it back.
INSERT INTO Orders VALUES (33, 5, 'E500', 10);
SELECT OrderNo FROM Orders WHERE OrderNo >= 30 ORDER BY OrderNo;
SELECT Sku, Stock FROM Products WHERE Sku = 'E500';
.start
INSERT INTO Orders VALUES (34, 5, 'E500', 10);
.rollback
SELECT OrderNo FROM Orders WHERE OrderNo >= 30 ORDER BY OrderNo;

UPDATE Products SET Price = Price + 1 WHERE Sku = 'C300';
UPDATE Products SET Price = 1 WHERE Sku = 'C300';
SELECT Price FROM Products WHERE Sku = 'C300';
.call Nosuch(1)
