# Installs the build into a temporary prefix, builds the tiny consumer host
# against the installed package and runs it; also checks the pkg-config file.
# Variables: BUILD_DIR, SOURCE_DIR, WORK_DIR; or PREFIX instead of BUILD_DIR
# for a tree installed already (the Debian packages unpacked into a
# throwaway root: tests/package/check_packages).
file(REMOVE_RECURSE ${WORK_DIR})
if(DEFINED PREFIX)
  set(prefix ${PREFIX})
else()
  set(prefix ${WORK_DIR}/prefix)
endif()

function(run_step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "step failed (${result}): ${ARGN}\n${output}")
  endif()
  set(step_output "${output}" PARENT_SCOPE)
endfunction()

if(NOT DEFINED PREFIX)
  run_step(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
endif()
run_step(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/consumer -B ${WORK_DIR}/consumer
         -G Ninja -DCMAKE_PREFIX_PATH=${prefix})
run_step(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run_step(${WORK_DIR}/consumer/tiny-host)
if(NOT step_output MATCHES "DatePrizeSystem.*ActivitySystem")
  message(FATAL_ERROR "unexpected creator walk:\n${step_output}")
endif()

find_program(PKG_CONFIG pkg-config REQUIRED)
file(GLOB_RECURSE pc_file ${prefix}/*/activitymodule.pc)
get_filename_component(pc_dir "${pc_file}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run_step(${PKG_CONFIG} --variable=library activitymodule)
string(STRIP "${step_output}" installed_library)
if(NOT EXISTS "${installed_library}")
  message(FATAL_ERROR "pkg-config names a missing library: ${installed_library}")
endif()
run_step(${PKG_CONFIG} --variable=templatesdir activitymodule)
string(STRIP "${step_output}" templates)
if(NOT EXISTS "${templates}/Struct/Activity/OnlinePrizeSystem.xml")
  message(FATAL_ERROR "pkg-config names templates without the class files: ${templates}")
endif()
run_step(${PKG_CONFIG} --variable=cxx_standard activitymodule)
if(NOT step_output MATCHES "^11")
  message(FATAL_ERROR "pkg-config names the C++ standard ${step_output}, not 11")
endif()

# The embedding example: a C++11 host with its own kernel, built against the
# installed headers, kit and templates; the kit checks it, then the online
# prize runs from login to prize.
run_step(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/embedding -B ${WORK_DIR}/embedding
         -G Ninja -DCMAKE_PREFIX_PATH=${prefix})
run_step(${CMAKE_COMMAND} --build ${WORK_DIR}/embedding)
run_step(${WORK_DIR}/embedding/minimal-host ${installed_library} ${templates})
if(NOT step_output MATCHES "0 of 10 checks failed.*bag holds 1 of item 5001")
  message(FATAL_ERROR "the embedding example did not pass:\n${step_output}")
endif()
message(STATUS "installed and loaded ${installed_library}")
