# Fills a template's placeholders from talvor-cli's command table (its hidden
# --print-manual): @SYNOPSIS@ and @COMMANDS@ of a manual page, @COMMANDS@ and
# @JSON_COMMANDS@ of the bash completion.
# cmake -DPROGRAM=... -DLANG=en|tr -DKIND=manual|completion -DTEMPLATE=... -DOUTPUT=... -P fill-from-table.cmake
function(section name out)
  execute_process(COMMAND ${PROGRAM} --print-manual ${LANG} ${name}
                  OUTPUT_VARIABLE text ERROR_VARIABLE error RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "talvor-cli --print-manual ${LANG} ${name}: ${error}")
  endif()
  string(STRIP "${text}" text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(READ ${TEMPLATE} content)
if(KIND STREQUAL "manual")
  section(synopsis synopsis)
  section(commands commands)
  string(REPLACE "@SYNOPSIS@" "${synopsis}" content "${content}")
  string(REPLACE "@COMMANDS@" "${commands}" content "${content}")
else()
  section(words words)
  section(json-words json)
  string(REPLACE "@COMMANDS@" "${words}" content "${content}")
  string(REPLACE "@JSON_COMMANDS@" "${json}" content "${content}")
endif()
file(WRITE ${OUTPUT}.tmp "${content}")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
