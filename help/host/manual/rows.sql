-- The demonstration manual's entries: the book "project1" of the
-- demonstration host with its chapter "Form1" and a page for each named
-- control, and the book "guide", whose two pages of the call desk have
-- only company and personal texts. The page texts are the files of pages/.

.database Manual

INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (1, 'project1', '', '', 0, 'Project One', 1, TRUE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (2, 'project1', 'Form1', '', 1, 'Main form', 1, TRUE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (3, 'project1', 'Form1', 'pnlTop', 2, 'Top panel', 1, TRUE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (4, 'project1', 'Form1', 'sgOrders', 2, 'Orders grid', 2, TRUE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (5, 'project1', 'Form1', 'sgStock', 2, 'Stock grid', 3, TRUE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (6, 'project1', 'Form1', 'pnlStatus', 2, 'Status strip', 4, TRUE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (7, 'project1', 'Form1', 'pnlStopwatch', 2, 'Stopwatch', 5, TRUE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (8, 'project1', 'Form1', 'glHours', 2, 'Hours display', 6, TRUE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (9, 'project1', 'Form1', 'glMinutes', 2, 'Minutes display', 7, TRUE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (10, 'project1', 'Form1', 'glSeconds', 2, 'Seconds display', 8, TRUE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (11, 'project1', 'Form1', 'btnCounter1', 2, 'First counter', 9, TRUE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (12, 'project1', 'Form1', 'btnCounter2', 2, 'Second counter', 10, TRUE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (13, 'project1', 'Form1', 'btnCounter3', 2, 'Third counter', 11, TRUE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (14, 'project1', 'Form1', 'btnCounter4', 2, 'Fourth counter', 12, TRUE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (15, 'project1', 'Form1', 'pnlStatistics', 2, 'Thirty-day statistics', 13, TRUE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (16, 'project1', 'Form1', 'pgMain', 2, 'Pager', 14, TRUE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (17, 'project1', 'Form1', 'tsNotices', 2, 'Notices page', 15, TRUE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (18, 'project1', 'Form1', 'tsDiary', 2, 'Diary page', 16, TRUE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (19, 'project1', 'Form1', 'tsReports', 2, 'Reports page', 17, TRUE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (20, 'project1', 'Form1', 'lxoNotices', 2, 'Notice board', 18, TRUE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (21, 'project1', 'Form1', 'elDiary', 2, 'Diary tree', 19, TRUE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (22, 'project1', 'Form1', 'grdCalls', 2, 'Calls grid', 20, TRUE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (23, 'project1', 'Form1', 'grdTasks', 2, 'Tasks grid', 21, TRUE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (24, 'project1', 'Form1', 'pnlCallChart', 2, 'Call statistics', 22, TRUE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (25, 'project1', 'Form1', 'edStartDate', 2, 'Start date', 23, TRUE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (26, 'project1', 'Form1', 'cbLegend', 2, 'Legend', 24, TRUE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (27, 'project1', 'Form1', 'cb3D', 2, '3D', 25, TRUE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (40, 'guide', '', '', 0, 'User guide', 2, FALSE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (41, 'guide', 'start', '', 40, 'Getting started', 1, FALSE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (42, 'guide', 'start', 'first', 41, 'First steps', 1, FALSE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (43, 'guide', 'start', 'help', 41, 'Using the help', 2, FALSE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (44, 'guide', 'reference', '', 40, 'Reference', 2, FALSE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (45, 'guide', 'reference', 'keys', 44, 'Keys', 1, FALSE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (46, 'guide', 'reference', 'layers', 44, 'Layers of text', 2, FALSE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (47, 'guide', 'reference', 'desknotes', 44, 'Call desk notes', 3, FALSE);
INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) VALUES (48, 'guide', 'reference', 'deskrota', 44, 'Call desk rota', 4, FALSE);
