-- trim's answers equal those of libtrim.so, called by zelvora-udf-host on
-- the same lines (run.sh writes both files). trim is a word of the SQL
-- grammar, so the function is called by its quoted name; unquoted, trim(s)
-- is PostgreSQL's own.
\getenv trim_dir TRIM_DIR
CREATE TABLE trim_cases AS
SELECT l.n, l.line, a.line AS answer
FROM string_to_table(pg_read_file(:'trim_dir' || '/lines'), E'\n')
       WITH ORDINALITY AS l(line, n)
  FULL JOIN string_to_table(pg_read_file(:'trim_dir' || '/answers'), E'\n')
       WITH ORDINALITY AS a(line, n) USING (n);
SELECT count(*) AS lines, count(*) FILTER (WHERE answer = '') AS empty
FROM trim_cases;
-- No answer differs.
SELECT n, line, "trim"(line), answer FROM trim_cases
WHERE "trim"(line) IS DISTINCT FROM answer;
SELECT "trim"(E' \t a b \n') AS ours, trim(' xx ') AS postgresqls;
