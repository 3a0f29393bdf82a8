-- Set operations whose operands are grouped (run after shop_setup.sql): the
-- forms without ALL give distinct rows whichever operand is grouped, the ALL
-- forms keep their rows, and only the select columns are compared, however
-- each operand groups. A chain is merged from the right: A op1 (B op2 C).
-- The tables are made on both sides; "-- sqlite unordered:" compares the rows
-- in any order. SQLite has no INTERSECT ALL or EXCEPT ALL: those rows are the
-- golden text's.
-- sqlite: same
CREATE TABLE T (A INTEGER, B INTEGER);
-- sqlite: same
INSERT INTO T VALUES (1, 10), (2, 10), (3, 20), (4, 20), (5, 30);
-- sqlite: same
CREATE TABLE U (A INTEGER, B INTEGER);
-- sqlite: same
INSERT INTO U VALUES (1, 10), (2, 40);
-- sqlite: same
CREATE TABLE TC (A INTEGER, C VARCHAR(10));
-- sqlite: same
INSERT INTO TC VALUES (1, 'x'), (2, 'y'), (3, 'x');
-- sqlite: same
CREATE TABLE N (A INTEGER, B INTEGER);
-- sqlite: same
INSERT INTO N VALUES (1, 1);
-- sqlite: same
CREATE TABLE T1 (a INTEGER, b INTEGER, c VARCHAR(10));
-- sqlite: same
INSERT INTO T1 VALUES (1, 10, 'x'), (2, 10, 'y'), (3, 20, 'x'), (4, 20, NULL), (5, NULL, 'z'), (6, 30, 'x'), (7, 10, 'y'), (8, NULL, NULL);
-- The first operand grouped.
-- sqlite unordered: same
SELECT COUNT(*) FROM T GROUP BY B UNION SELECT 2 FROM U;
-- sqlite unordered: same
SELECT B FROM T GROUP BY A, B INTERSECT SELECT B FROM U;
-- sqlite unordered: same
SELECT B FROM T GROUP BY A, B EXCEPT SELECT B FROM U;
-- sqlite unordered: same
SELECT SUM(A) * 0 FROM T GROUP BY B UNION SELECT 0 FROM U;
SELECT COUNT(*) FROM (SELECT B FROM T GROUP BY A, B UNION SELECT B FROM U) D;
-- The ALL forms keep the grouped operand's rows: every row of ours with an
-- equal row of theirs (10, 10), ours less one row for each of theirs (10,
-- 20, 20, 30).
-- sqlite unordered: same
SELECT COUNT(*) FROM T GROUP BY B UNION ALL SELECT 2 FROM U;
SELECT B FROM T GROUP BY A, B INTERSECT ALL SELECT B FROM U;
SELECT B FROM T GROUP BY A, B EXCEPT ALL SELECT B FROM U;
-- sqlite unordered: same
SELECT DISTINCT COUNT(*) FROM T GROUP BY B UNION ALL SELECT 2 FROM U;
-- Only the second operand grouped.
-- sqlite unordered: same
SELECT B FROM U UNION SELECT COUNT(*) FROM T GROUP BY B;
-- sqlite unordered: same
SELECT 2 FROM U EXCEPT SELECT COUNT(*) FROM T GROUP BY B;
-- sqlite unordered: same
SELECT B FROM U INTERSECT SELECT B FROM T GROUP BY B;
-- Both grouped, by columns of other types that neither shows.
-- sqlite unordered: same
SELECT 2 FROM N GROUP BY A UNION SELECT 3 FROM TC GROUP BY C;
-- sqlite unordered: same
SELECT 2 FROM N GROUP BY A EXCEPT SELECT 3 FROM TC GROUP BY C;
-- sqlite unordered: same
SELECT DISTINCT 0 FROM TC GROUP BY C INTERSECT SELECT 1 FROM TC GROUP BY A;
-- sqlite unordered: same
SELECT C, COUNT(*) FROM TC GROUP BY C UNION SELECT C, A FROM TC GROUP BY A, C;
-- sqlite unordered: same
SELECT DISTINCT COUNT(T1.b) * 0 + 0 FROM T1 GROUP BY T1.c HAVING COUNT(*) > 1 EXCEPT SELECT DISTINCT COUNT(DISTINCT T1.a) FROM T1 GROUP BY T1.a, T1.c;
-- HAVING before the rows are made distinct.
-- sqlite unordered: same
SELECT B, COUNT(*) FROM T GROUP BY B HAVING COUNT(*) > 1 UNION SELECT B, 2 FROM U;
-- sqlite unordered: same
SELECT COUNT(*) FROM T GROUP BY B HAVING COUNT(*) < 3 INTERSECT SELECT 2 FROM U;
-- NULL groups are equal rows.
-- sqlite unordered: same
SELECT b FROM T1 GROUP BY b UNION SELECT b FROM T1 GROUP BY b, c;
-- sqlite unordered: same
SELECT c, COUNT(*) * 0 FROM T1 GROUP BY c EXCEPT SELECT 'x', 0 FROM N;
-- sqlite unordered: same
SELECT b FROM T1 GROUP BY a, b INTERSECT SELECT b FROM T1 GROUP BY c, b;
-- A chain of three, merged from the right.
-- sqlite unordered: SELECT B FROM T GROUP BY B EXCEPT SELECT * FROM (SELECT B FROM U GROUP BY B UNION SELECT 30 FROM N)
SELECT B FROM T GROUP BY B EXCEPT SELECT B FROM U GROUP BY B UNION SELECT 30 FROM N;
-- sqlite unordered: SELECT COUNT(*) FROM T GROUP BY B UNION SELECT * FROM (SELECT A FROM N INTERSECT SELECT COUNT(*) FROM TC GROUP BY C)
SELECT COUNT(*) FROM T GROUP BY B UNION SELECT A FROM N INTERSECT SELECT COUNT(*) FROM TC GROUP BY C;
