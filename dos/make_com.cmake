# Cuts the flat .com image out of a linked DOS program and tells its size.
# Run as: cmake -D OBJCOPY=... -D ELF=... -D COM=... -P make_com.cmake
get_filename_component(directory ${COM} DIRECTORY)
file(MAKE_DIRECTORY ${directory})
execute_process(COMMAND ${OBJCOPY} -O binary ${ELF} ${COM}
  COMMAND_ERROR_IS_FATAL ANY)
file(SIZE ${COM} size)
get_filename_component(name ${COM} NAME)
# DOS loads a .com program into one segment after its 256-byte prefix.
if(size GREATER 65280)
  file(REMOVE ${COM})
  message(FATAL_ERROR "${name}: ${size} bytes, more than a .com program holds")
endif()
message(STATUS "${name}: ${size} bytes")
