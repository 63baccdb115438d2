# Compiles SOURCE with VELCTL into WORK and fails unless the result equals BUILT byte for byte.
# An empty configuration folder makes velctl use the default scramble key.
file(MAKE_DIRECTORY "${WORK}/config")
set(ENV{XDG_CONFIG_HOME} "${WORK}/config")
execute_process(COMMAND "${VELCTL}" template compile "${SOURCE}" "${WORK}/compiled.sho"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "velctl template compile ${SOURCE} failed (${result})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK}/compiled.sho" "${BUILT}"
                RESULT_VARIABLE different)
if(different)
  message(FATAL_ERROR "${BUILT} is not the compiled ${SOURCE}: rebuild it with velctl template compile")
endif()
