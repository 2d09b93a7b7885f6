# Writes a help2man include with one section per command of dtmfscope-cli, taken from the
# program's own help, so that the manual lists every command the program has.
#   cmake -DCLI=path/to/dtmfscope-cli -DOUT=file.h2m -P cli_commands_h2m.cmake
execute_process(COMMAND ${CLI} --help OUTPUT_VARIABLE main_help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${CLI} --help failed (${rc})")
endif()

# The command list: lines "  NAME  description" under "commands:".
string(REGEX MATCH "commands:\n(  [^\n]*\n)+" block "${main_help}")
string(REGEX MATCHALL "\n  [a-z]+ " names "${block}")
if(NOT names)
  message(FATAL_ERROR "no commands found in the help of ${CLI}")
endif()

set(text "[COMMANDS]\n")
foreach(entry ${names})
  string(STRIP "${entry}" name)
  execute_process(COMMAND ${CLI} ${name} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${CLI} ${name} --help failed (${rc})")
  endif()
  # Troff: backslashes written out, no line taken for a request.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(APPEND text ".SS ${name}\n.nf\n${help}.fi\n")
endforeach()
file(WRITE ${OUT} "${text}")
