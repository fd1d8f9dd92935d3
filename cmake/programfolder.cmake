# The program folder build/bin is installed as one self-contained folder; bin/
# gets links to the programs in it.
set(MBR_PROGRAM_FOLDER lib/mbrtoolkit CACHE STRING "Installed program folder, below the prefix")
install(DIRECTORY ${MBR_BIN_DIR}/ DESTINATION ${MBR_PROGRAM_FOLDER} USE_SOURCE_PERMISSIONS
  PATTERN "*.ini" EXCLUDE)
# cmake --install --strip and CPack (CPACK_STRIP_FILES) strip the installed
# programs as Debian's dh_strip does: the folder is copied whole, so
# install(TARGETS)' own stripping does not reach it.
install(CODE "
  set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${MBR_PROGRAM_FOLDER}\")
  set(bindir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(MAKE_DIRECTORY \"\${bindir}\")
  foreach(program orvane vorstal mirkdale)
    if(EXISTS \"\${folder}/\${program}\")
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                                \"\${folder}/\${program}\" RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0)
          message(FATAL_ERROR \"strip failed on \${folder}/\${program}\")
        endif()
      endif()
      file(RELATIVE_PATH target \"\${bindir}\" \"\${folder}/\${program}\")
      file(CREATE_LINK \"\${target}\" \"\${bindir}/\${program}\" SYMBOLIC)
      message(STATUS \"Link: \${bindir}/\${program} -> \${target}\")
    endif()
  endforeach()
")
