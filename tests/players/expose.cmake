# Makes OUTPUT, a copy of INPUT in which the private symbols SYMBOLS (a list) are global, and fails
# with a message when INPUT does not define them: the integrity tests change the judge library's
# private dimensions through them, and a rename must not show up there as crashes instead.
#   cmake -DNM=... -DOBJCOPY=... -DINPUT=... -DOUTPUT=... -DSYMBOLS=a;b -P expose.cmake
execute_process(COMMAND ${NM} ${INPUT} OUTPUT_VARIABLE defined RESULT_VARIABLE listed)
if(NOT listed EQUAL 0)
    message(FATAL_ERROR "cannot list the symbols of ${INPUT} with ${NM}")
endif()
set(missing "")
set(arguments "")
foreach(symbol ${SYMBOLS})
    if(NOT defined MATCHES " [bBdD] ${symbol}\n")
        list(APPEND missing ${symbol})
    endif()
    list(APPEND arguments --globalize-symbol=${symbol})
endforeach()
if(missing)
    string(REPLACE ";" ", " missing "${missing}")
    message(FATAL_ERROR "${INPUT} does not define ${missing}, the judge library's private dimensions that "
                        "the integrity tests change: judge/game.h names them otherwise now; give the tests' "
                        "players (tests/players/CMakeLists.txt) the new names")
endif()
execute_process(COMMAND ${OBJCOPY} ${arguments} ${INPUT} ${OUTPUT} RESULT_VARIABLE copied)
if(NOT copied EQUAL 0)
    message(FATAL_ERROR "${OBJCOPY} could not copy ${INPUT} to ${OUTPUT}")
endif()
