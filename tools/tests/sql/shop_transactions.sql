-- Transactions on the shop (run after shop_setup.sql): what a rolled-back
-- transaction wrote is gone, what a committed one wrote stays, and a
-- transaction over named tables works like one over every table.
.start
INSERT INTO Customers VALUES (10, 'Jon', 'Riga', 'jon@example.com');
UPDATE Products SET Stock = Stock - 10 WHERE Sku = 'A100';
DELETE FROM Orders WHERE OrderNo = 7;
SELECT COUNT(*) FROM Customers;
SELECT Stock FROM Products WHERE Sku = 'A100';
.rollback
SELECT COUNT(*) FROM Customers;
SELECT Stock FROM Products WHERE Sku = 'A100';
SELECT OrderNo FROM Orders WHERE OrderNo = 7;
-- The e-mail address of the rolled-back row is free again.
INSERT INTO Customers VALUES (11, 'Kai', 'Riga', 'jon@example.com');

.start
INSERT INTO Orders VALUES (20, 11, 'B200', 4);
UPDATE Products SET Stock = Stock - 4 WHERE Sku = 'B200';
.commit
SELECT OrderNo, CustomerId, Sku, Qty FROM Orders WHERE OrderNo = 20;
SELECT Stock FROM Products WHERE Sku = 'B200';

.start Orders, Products
DELETE FROM Orders WHERE Sku = 'C300';
SELECT COUNT(*) FROM Orders WHERE Sku = 'C300';
.rollback
SELECT COUNT(*) FROM Orders WHERE Sku = 'C300';
.start Orders, Products
UPDATE Orders SET Qty = 9 WHERE OrderNo = 1;
.commit
SELECT Qty FROM Orders WHERE OrderNo = 1;

-- A constraint error inside a transaction leaves the transaction open and
-- what it wrote before the error in place until the commit.
.start
INSERT INTO Customers VALUES (12, 'Lea', 'Riga', NULL);
INSERT INTO Customers VALUES (12, 'Lea again', 'Riga', NULL);
.commit
SELECT Id, Name FROM Customers WHERE Id >= 10 ORDER BY Id;
-- Without an open transaction there is nothing to commit or roll back.
.commit
.rollback
