-- On a server whose processes may map only 1.5 GB (run.sh), a document of
-- 200 MB fits in the backend, but the function, which maps almost seven
-- times its size, runs out of memory: PostgreSQL's out-of-memory error,
-- after which the session and the server go on.
CREATE FUNCTION backend_anon_kb() RETURNS bigint LANGUAGE sql AS $$
  SELECT (regexp_match(pg_read_file('/proc/self/status'),
                       'RssAnon:\s+(\d+)'))[1]::bigint $$;
CREATE FUNCTION document(objects int) RETURNS text LANGUAGE sql AS $$
  SELECT format('[%s{"k":"a","v":"1"}]', repeat('{"k":"b","v":"2"},', objects))
$$;
SELECT backend_anon_kb() AS before \gset

SELECT json_array_sort(document(11111111), 'k', 'v');
SELECT json_array_sort(document(11111111)::json, 'k', 'v', 1);
SELECT json_array_sort(document(3), 'k', 'v') AS after_the_error;
-- The memory of the failed calls was given back.
SELECT CASE WHEN backend_anon_kb() - :before < 10240 THEN 'under 10 MB'
            ELSE (backend_anon_kb() - :before) || ' kB' END AS growth;

\c
SELECT json_array_sort(document(1000000), 'k', 'v') AS new_session;
