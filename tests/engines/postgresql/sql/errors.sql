-- What the UDFs' C++ types cannot hold is an error naming the function and
-- the argument, never a changed value; so is a result that PostgreSQL
-- cannot hold. The session goes on after each.
SET TimeZone = 'UTC';
\set VERBOSITY sqlstate
\set SHOW_CONTEXT never

-- An int32_t argument outside its range (22003).
\set VERBOSITY default
SELECT repeat_text('a', 2147483648, false);
\set VERBOSITY sqlstate
SELECT repeat_text('a', 2147483648, false);
SELECT scale(1, -2147483649);
SELECT add_days('2024-01-01', 9223372036854775807);
-- Dates that PostgreSQL has and a Date has not (22008).
\set VERBOSITY default
SELECT days_between('0001-12-31 BC', '2024-01-01');
\set VERBOSITY sqlstate
SELECT days_between('2024-01-01', '10000-01-01');
SELECT days_between('infinity', '2024-01-01');
SELECT days_between('2024-01-01', '-infinity');
SELECT at_noon('5874897-12-31');
-- Timestamps before 1970 or past 9999 (22008).
\set VERBOSITY default
SELECT date_of('1969-12-31 23:59:59.999999+00');
\set VERBOSITY sqlstate
SELECT date_of('10000-01-01 00:00:00+00');
SELECT date_of('infinity');
SELECT date_of('-infinity');

-- Results PostgreSQL cannot hold: no date (Date()), a timestamp past 9999
-- or before 1970 (22008), a 0 byte in text (22P05), text that is not UTF-8
-- (22021), text longer than 1 GB (54000); a UDF that throws (XX000).
\set VERBOSITY default
SELECT add_days('9999-12-31', 1);
SELECT edge_timestamp(253402300800000000);
SELECT edge_text(0);
SELECT edge_text(1);
SELECT edge_text(2);
SELECT edge_text(3);
\set VERBOSITY sqlstate
SELECT add_days('0001-01-01', -1);
SELECT edge_timestamp(-1);
-- The same past 16 ASCII bytes.
SELECT edge_text(4);
SELECT edge_text(5);

-- Out of memory (53200): a result of 6 GiB, which repeat_text refuses as
-- memory that it cannot have. The backend goes on.
\set VERBOSITY default
SELECT repeat_text('abc', 2147483647, false);
SELECT repeat_text('ab', 2, false) AS after_the_errors,
       edge_text(6) AS utf8, edge_text(7) AS ok;
