# Copies the Interface/ headers to OUTPUT_DIR and swaps IKernel's Trace and
# Echo declarations there: a change that compiles everywhere and moves two
# operations to each other's slot. Fails when the declarations are not found,
# so that the negative test cannot pass on an unchanged copy.
# Variables: INTERFACE_DIR, OUTPUT_DIR.
file(GLOB headers ${INTERFACE_DIR}/*.h)
file(MAKE_DIRECTORY ${OUTPUT_DIR})
file(COPY ${headers} DESTINATION ${OUTPUT_DIR})

set(trace "  virtual void Trace(const char* text) = 0;\n")
set(echo "  virtual void Echo(const char* text) = 0;\n")
file(READ ${INTERFACE_DIR}/IKernel.h kernel)
string(FIND "${kernel}" "${trace}${echo}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "IKernel.h no longer declares Trace right before Echo; "
                      "choose another pair in ${CMAKE_CURRENT_LIST_FILE}")
endif()
string(REPLACE "${trace}${echo}" "${echo}${trace}" kernel "${kernel}")
file(WRITE ${OUTPUT_DIR}/IKernel.h "${kernel}")
