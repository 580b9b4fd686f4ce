# Starts the program offscreen and ends it after a few seconds: it must still be running then
# (ended by the time-out), not have stopped or crashed on its own.
execute_process(COMMAND timeout --signal=TERM 4 ${PROGRAM} RESULT_VARIABLE status)
if(NOT status EQUAL 124)
  message(FATAL_ERROR "the program ended on its own with status ${status}")
endif()
