-- Queries over the shop (run after shop_setup.sql). A "-- sqlite:" line
-- before a query gives the text SQLite runs on the same rows (shop_sqlite.sql;
-- "same" when it is the engine's text) and the test compares the rows in
-- order; "-- sqlite unordered:" compares them as a multiset, for results
-- whose order the text does not fix. Queries without such a line are
-- checked against the golden output alone; the comment says why.

-- sqlite: same
SELECT c.Name, o.OrderNo, o.Qty FROM Customers c INNER JOIN Orders o ON o.CustomerId = c.Id ORDER BY o.OrderNo;
-- sqlite: same
SELECT c.Name, o.OrderNo FROM Customers c LEFT OUTER JOIN Orders o ON o.CustomerId = c.Id ORDER BY c.Id, o.OrderNo;
-- sqlite: same
SELECT c.Name, o.OrderNo FROM Customers c RIGHT OUTER JOIN Orders o ON o.CustomerId = c.Id ORDER BY o.OrderNo;
-- sqlite: same
SELECT o.OrderNo, c.Name, p.Title, o.Qty * p.Price AS Amount
  FROM Orders o INNER JOIN Products p ON p.Sku = o.Sku
  LEFT OUTER JOIN Customers c ON c.Id = o.CustomerId
  ORDER BY o.OrderNo;
-- sqlite: same
SELECT o.Sku, COUNT(*) AS Orders, SUM(o.Qty) AS Units FROM Orders o GROUP BY o.Sku HAVING SUM(o.Qty) > 2 ORDER BY o.Sku;
-- sqlite: same
SELECT c.City, COUNT(*) AS Orders, SUM(o.Qty * p.Price) AS Amount
  FROM Customers c INNER JOIN Orders o ON o.CustomerId = c.Id
  INNER JOIN Products p ON p.Sku = o.Sku
  GROUP BY c.City ORDER BY c.City;
-- sqlite: same
SELECT COUNT(*), COUNT(CustomerId), SUM(Qty), MIN(Qty), MAX(Qty) FROM Orders;
-- sqlite: same
SELECT CustomerId, MIN(Qty), MAX(Qty), MIN(OrderNo), MAX(OrderNo), SUM(Qty), MIN(Sku) FROM Orders GROUP BY CustomerId ORDER BY CustomerId;
-- sqlite: same
SELECT Sku, Price FROM Products ORDER BY Price DESC, Sku;
-- sqlite: same
SELECT Sku, Price FROM Products ORDER BY 2 DESC, 1;
-- sqlite: same
SELECT o.Sku, COUNT(*) FROM Orders o GROUP BY o.Sku ORDER BY 2 DESC, 1;
-- sqlite: same
SELECT Name FROM Customers WHERE City = 'Oslo' UNION SELECT Title FROM Products WHERE Stock = 0 ORDER BY 1;
-- sqlite: SELECT OrderNo, Qty FROM Orders ORDER BY Qty DESC, OrderNo LIMIT 3 OFFSET 1
SELECT OrderNo, Qty FROM Orders ORDER BY Qty DESC, OrderNo RANGE 2 TO 4;
-- sqlite: SELECT Sku FROM Products ORDER BY Sku LIMIT -1 OFFSET 4
SELECT Sku FROM Products ORDER BY Sku RANGE 5;
-- sqlite unordered: same
SELECT CustomerId FROM Orders WHERE Qty > 1 UNION SELECT Id FROM Customers WHERE City = 'Oslo';
-- sqlite unordered: same
SELECT Sku FROM Orders WHERE CustomerId = 1 UNION ALL SELECT Sku FROM Orders WHERE CustomerId = 3;
-- sqlite unordered: same
SELECT Sku FROM Products EXCEPT SELECT Sku FROM Orders;
-- sqlite unordered: same
SELECT Id FROM Customers INTERSECT SELECT CustomerId FROM Orders;
-- sqlite: same
SELECT Name FROM Customers WHERE City IN ('Oslo', 'Lyon') ORDER BY Name;
-- sqlite: same
SELECT Title FROM Products WHERE Sku IN (SELECT Sku FROM Orders WHERE Qty >= 2) ORDER BY Title;
-- sqlite: same
SELECT Title FROM Products WHERE Sku NOT IN (SELECT Sku FROM Orders) ORDER BY Title;
-- Not compared: one order has no customer, and NOT IN skips the NULL
-- member here, where standard SQL (and SQLite) finds no row at all.
SELECT Name FROM Customers WHERE Id NOT IN (SELECT CustomerId FROM Orders) ORDER BY Name;
-- sqlite: same
SELECT Name FROM Customers c WHERE EXISTS (SELECT * FROM Orders o WHERE o.CustomerId = c.Id AND o.Qty > 2) ORDER BY Name;
-- sqlite: same
SELECT Name FROM Customers c WHERE NOT EXISTS (SELECT * FROM Orders o WHERE o.CustomerId = c.Id) ORDER BY Name;
-- sqlite: same
SELECT Name, (SELECT COUNT(*) FROM Orders o WHERE o.CustomerId = c.Id) AS OrderCount FROM Customers c ORDER BY Id;
-- sqlite: same
SELECT Sku, Title FROM Products WHERE Price = (SELECT MAX(Price) FROM Products);
-- sqlite: same
SELECT o.OrderNo, (SELECT p.Title FROM Products p WHERE p.Sku = o.Sku) AS Title FROM Orders o WHERE o.Qty > 1 ORDER BY o.OrderNo;
-- Correlated look-ups whose outer values repeat (a product ordered again, a
-- NULL customer), in the select list, in WHERE and nested.
-- sqlite: same
SELECT o.OrderNo, (SELECT c.Name FROM Customers c WHERE c.Id = o.CustomerId) AS Buyer, (SELECT p.Title FROM Products p WHERE p.Sku = o.Sku) AS Title FROM Orders o ORDER BY Title, o.OrderNo;
-- sqlite: same
SELECT o.OrderNo FROM Orders o WHERE EXISTS (SELECT * FROM Orders p WHERE p.Sku = o.Sku AND p.Qty > 2) ORDER BY o.OrderNo;
-- sqlite: same
SELECT o.OrderNo FROM Orders o WHERE NOT EXISTS (SELECT * FROM Customers c WHERE c.Id = o.CustomerId AND c.City = 'Oslo') ORDER BY o.OrderNo;
-- sqlite: same
SELECT o.OrderNo, (SELECT p.Title FROM Products p WHERE p.Sku = o.Sku AND EXISTS (SELECT * FROM Orders q WHERE q.Sku = p.Sku AND q.CustomerId <> o.CustomerId AND q.OrderNo <> o.OrderNo)) AS Again FROM Orders o ORDER BY o.OrderNo;
-- sqlite unordered: same
SELECT DISTINCT City FROM Customers;
-- Not compared: where NULLs sort is a rule of each dialect.
SELECT Name, City FROM Customers ORDER BY City, Name;
-- Not compared: LIKE's case rules differ between the dialects.
SELECT Name FROM Customers WHERE Email LIKE '%@example.com' ORDER BY Name;
SELECT Title FROM Products WHERE Title LIKE 'apple%';
-- Not compared: a set-operation chain groups differently in the dialects.
SELECT Sku FROM Products WHERE Price > 5 UNION SELECT Sku FROM Orders EXCEPT SELECT Sku FROM Orders WHERE Qty > 2;
-- Not compared: without ORDER BY the row order is each engine's own.
SELECT OrderNo FROM Orders WHERE CustomerId = 1;
-- sqlite: same
SELECT Name FROM Customers ORDER BY Id DESC;
-- Errors: an unknown column and a syntax error, each with its code and text.
SELECT Nosuch FROM Customers;
SELECT Name FROM Customers WHERE;
-- Aggregates of a constant over no rows are NULL, their count 0.
-- sqlite: same
SELECT SUM(82), MIN(5), MAX(5), AVG(4), COUNT(82) FROM Orders WHERE Qty < 0;
-- sqlite: same
SELECT SUM(Qty * 0 + 82), COUNT(*) FROM Orders WHERE Qty < 0;
-- sqlite: same
SELECT SUM(2), MIN(5), MAX(5), COUNT(7) FROM Orders;
-- DISTINCT applies to the grouped rows.
-- sqlite unordered: same
SELECT DISTINCT 7 FROM Orders GROUP BY Sku;
-- sqlite unordered: same
SELECT DISTINCT CustomerId FROM Orders GROUP BY Sku, CustomerId;
-- sqlite unordered: same
SELECT DISTINCT COUNT(*) FROM Orders GROUP BY Sku;
-- RANGE starts at row 1 at the earliest; a range that ends before it starts
-- holds no row.
-- sqlite: SELECT OrderNo FROM Orders ORDER BY OrderNo LIMIT 1
SELECT OrderNo FROM Orders ORDER BY OrderNo RANGE 0 TO 1;
-- sqlite: SELECT OrderNo FROM Orders ORDER BY OrderNo LIMIT 0
SELECT OrderNo FROM Orders ORDER BY OrderNo RANGE 3 TO 2;
-- The driver hands the engine Windows-1252: a letter is one character.
-- sqlite: same
SELECT LENGTH('Zürich city'), 'Zürich' FROM Customers WHERE Id = 1;
-- Not compared: SQLite's UPPER maps ASCII letters only.
SELECT UPPER('äpfel'), LOWER('ÄPFEL') FROM Customers WHERE Id = 1;
-- Not compared: a character Windows-1252 lacks is refused before the engine
-- sees the statement.
SELECT 'Ā' FROM Customers WHERE Id = 1;
-- Not compared: SQLite reads 'x' as 0 and adds in 64 bits. An error in the
-- select list raises, whether or not the result is a live one.
SELECT CAST(Name AS INTEGER) FROM Customers;
SELECT CAST(Name AS INTEGER) FROM Customers ORDER BY Id;
SELECT Qty + 2147483647 FROM Orders;
SELECT Qty + 2147483647 FROM Orders WHERE OrderNo > 0;
-- Not compared: SQLite has no Information schema.
SELECT Name FROM Information.Tables ORDER BY Name;
-- Not compared: SQLite takes text in an integer column. The refusal names
-- the column.
INSERT INTO Orders (OrderNo, Sku, Qty) VALUES (99, 'A100', 'many');
-- Not compared: SQLite has no databases of folders; one that cannot be made
-- is refused at CREATE.
CREATE DATABASE Lost PATH '/dev/null/Lost';
