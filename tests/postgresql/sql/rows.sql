-- A few thousand generated rows (workload_rows, from bench/workload.cc) as
-- text, json and jsonb: the answers are those of libjson_array_sort.so for
-- the same rows, called by zelvora-udf-host (run.sh writes both files).
CREATE TABLE rows (id int GENERATED ALWAYS AS IDENTITY, doc text);
\copy rows (doc) FROM PROGRAM 'cat "$ROWS_DIR/rows.ndjson"'
CREATE TABLE answers (n int, descending bool, id int, result text);
CREATE TABLE answers_of_call (id int GENERATED ALWAYS AS IDENTITY,
                              result text);
\copy answers_of_call (result) FROM PROGRAM 'cat "$ROWS_DIR/asc10"'
INSERT INTO answers SELECT 10, false, * FROM answers_of_call;
TRUNCATE answers_of_call RESTART IDENTITY;
\copy answers_of_call (result) FROM PROGRAM 'cat "$ROWS_DIR/desc_all"'
INSERT INTO answers SELECT -1, true, * FROM answers_of_call;
TRUNCATE answers_of_call RESTART IDENTITY;
\copy answers_of_call (result) FROM PROGRAM 'cat "$ROWS_DIR/desc1"'
INSERT INTO answers SELECT 1, true, * FROM answers_of_call;

SELECT n, descending, count(*) AS rows,
       count(*) FILTER (WHERE result = '') AS empty
FROM answers GROUP BY n, descending ORDER BY n, descending;

-- No answer differs, for any row, type or call.
SELECT a.n, a.descending, a.id, t.type, t.result, a.result AS expected
FROM answers AS a JOIN rows AS r USING (id),
  LATERAL (VALUES
    ('text', json_array_sort(r.doc, 'key', 'val', a.n, a.descending)),
    ('json', json_array_sort(r.doc::json, 'key', 'val', a.n, a.descending)),
    ('jsonb', json_array_sort(r.doc::jsonb, 'key', 'val', a.n, a.descending)))
    AS t(type, result)
WHERE t.result IS DISTINCT FROM a.result
ORDER BY a.n, a.descending, a.id, t.type
LIMIT 10;

DROP TABLE rows, answers, answers_of_call;
