# doc_block(FILE NAME OUT): the lines of the fenced block that the line
# "<!-- block: NAME -->" of the Markdown file FILE stands above, into OUT,
# each line ending in a new line. Fails when FILE has no such block.
function(doc_block file name out)
  file(READ ${file} text)
  set(marker "<!-- block: ${name} -->\n```")
  string(FIND "${text}" "${marker}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file} has no block '${name}' (a line "
                        "'<!-- block: ${name} -->' above a fenced block)")
  endif()
  string(LENGTH "${marker}" marker_size)
  math(EXPR at "${at} + ${marker_size}")
  string(SUBSTRING "${text}" ${at} -1 rest)
  # The fence's own line (its language) ends at the first new line.
  string(FIND "${rest}" "\n" eol)
  math(EXPR eol "${eol} + 1")
  string(SUBSTRING "${rest}" ${eol} -1 rest)
  string(FIND "${rest}" "\n```" end)
  if(end EQUAL -1)
    message(FATAL_ERROR "${file}: the block '${name}' is not closed")
  endif()
  math(EXPR end "${end} + 1")
  string(SUBSTRING "${rest}" 0 ${end} body)
  set(${out} "${body}" PARENT_SCOPE)
endfunction()
