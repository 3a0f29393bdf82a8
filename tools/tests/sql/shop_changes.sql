-- Updates and deletes on the shop (run after shop_setup.sql). A "-- sqlite:"
-- line before a statement runs that text on SQLite's copy as well: a change
-- must affect as many rows on both sides, a refused change must be refused
-- on both, and a query must give the same rows.

-- sqlite: same
UPDATE Products SET Price = Price + 1 WHERE Price < 5;
-- sqlite: same
UPDATE Customers SET City = 'Bergen', Email = 'dora@example.org' WHERE City IS NULL;
-- sqlite: same
UPDATE Orders SET Qty = Qty * 2 WHERE CustomerId IN (SELECT Id FROM Customers WHERE City = 'Oslo');
-- sqlite: same
UPDATE Products SET Stock = Stock + 1 WHERE Sku = 'none';
-- The second row would go below zero: the CHECK's own code and message,
-- and the first row keeps its stock too.
-- sqlite: same
UPDATE Products SET Stock = Stock - 30 WHERE Sku IN ('A100', 'B200');
-- A second customer may not take an e-mail address already in use.
-- sqlite: same
UPDATE Customers SET Email = 'bert@example.com' WHERE Id = 1;
-- sqlite: same
UPDATE Orders SET CustomerId = 42 WHERE OrderNo = 1;
-- Customer 1 still has orders.
-- sqlite: same
DELETE FROM Customers WHERE Id = 1;
-- sqlite: same
DELETE FROM Orders WHERE Qty = 1;
-- sqlite: same
DELETE FROM Customers WHERE NOT EXISTS (SELECT * FROM Orders o WHERE o.CustomerId = Customers.Id);
-- sqlite: same
SELECT Id, Name, City, Email FROM Customers ORDER BY Id;
-- sqlite: same
SELECT Sku, Price, Stock FROM Products ORDER BY Sku;
-- sqlite: same
SELECT OrderNo, CustomerId, Sku, Qty FROM Orders ORDER BY OrderNo;
-- Not compared: an INSERT of several rows writes row by row outside any
-- transaction, so the rows before the refused one stay written.
INSERT INTO Customers VALUES (8, 'Hanna', 'Rome', NULL), (2, 'Twice', 'Rome', NULL), (9, 'Ida', 'Rome', NULL);
SELECT Id, Name FROM Customers WHERE City = 'Rome' ORDER BY Id;
-- sqlite: same
DELETE FROM Orders;
-- sqlite: same
SELECT COUNT(*) FROM Orders;
