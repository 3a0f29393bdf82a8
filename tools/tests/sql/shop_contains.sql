-- Word searches over the text index of the product notes (run after
-- shop_setup.sql). A "-- sqlite:" line gives the same search as an FTS5
-- MATCH on SQLite's copy of the notes.

-- sqlite: SELECT Sku FROM ProductWords WHERE ProductWords MATCH 'fresh' ORDER BY Sku
SELECT Sku FROM Products WHERE Notes CONTAINS 'fresh' ORDER BY Sku;
-- sqlite: SELECT Sku FROM ProductWords WHERE ProductWords MATCH 'fresh AND juice' ORDER BY Sku
SELECT Sku FROM Products WHERE Notes CONTAINS 'fresh juice' ORDER BY Sku;
-- sqlite: SELECT Sku FROM ProductWords WHERE ProductWords MATCH 'bak*' ORDER BY Sku
SELECT Sku FROM Products WHERE Notes CONTAINS 'bak*' ORDER BY Sku;
-- sqlite: SELECT Sku FROM ProductWords WHERE ProductWords MATCH 'BEANS' ORDER BY Sku
SELECT Sku FROM Products WHERE Notes CONTAINS 'BEANS' ORDER BY Sku;
-- sqlite: SELECT Sku FROM ProductWords WHERE ProductWords MATCH 'caviar' ORDER BY Sku
SELECT Sku FROM Products WHERE Notes CONTAINS 'caviar' ORDER BY Sku;
SELECT Sku FROM Products WHERE Notes CONTAINS 'cheese' OR Price > 10 ORDER BY Sku;
SELECT COUNT(*) FROM Products WHERE NOT (Notes CONTAINS 'fresh');
-- The index follows the rows: changed, new and deleted notes.
UPDATE Products SET Notes = 'fresh figs from the market' WHERE Sku = 'F600';
UPDATE Products SET Notes = 'cloudy apple juice' WHERE Sku = 'A100';
INSERT INTO Products VALUES ('H800', 'Honey', 7, 3, 'fresh forest honey');
DELETE FROM Orders WHERE Sku = 'E500';
DELETE FROM Products WHERE Sku = 'E500';
SELECT Sku FROM Products WHERE Notes CONTAINS 'fresh' ORDER BY Sku;
SELECT Sku FROM Products WHERE Notes CONTAINS 'apple' ORDER BY Sku;
SELECT c.Name, p.Title FROM Orders o INNER JOIN Products p ON p.Sku = o.Sku
  INNER JOIN Customers c ON c.Id = o.CustomerId
  WHERE p.Notes CONTAINS 'cheese' ORDER BY c.Name, o.OrderNo;
