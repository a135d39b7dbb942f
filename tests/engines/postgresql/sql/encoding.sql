-- In a database whose encoding is not UTF-8, text reaches the UDF in UTF-8
-- and its result is converted back: repeat_text sees é as two bytes and
-- upper-cases only ASCII.
CREATE DATABASE zelvora_latin1 ENCODING 'LATIN1' LC_COLLATE 'C' LC_CTYPE 'C'
  TEMPLATE template0;
\c zelvora_latin1
SET client_encoding = 'UTF8';
CREATE EXTENSION trim;
CREATE EXTENSION numbers;
SELECT "trim"('  é ü  ') AS trimmed, repeat_text('aé', 3, true) AS repeated,
       octet_length(repeat_text('é', 3, false)) AS latin1_bytes;
\c zelvora_examples
DROP DATABASE zelvora_latin1;
