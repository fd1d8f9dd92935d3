# The program folder build/bin is installed as one self-contained folder; bin/
# gets links to the programs in it.
set(MBR_PROGRAM_FOLDER lib/mbrtoolkit CACHE STRING "Installed program folder, below the prefix")
install(DIRECTORY ${MBR_BIN_DIR}/ DESTINATION ${MBR_PROGRAM_FOLDER} USE_SOURCE_PERMISSIONS
  PATTERN "*.ini" EXCLUDE)
install(CODE "
  set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${MBR_PROGRAM_FOLDER}\")
  set(bindir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(MAKE_DIRECTORY \"\${bindir}\")
  foreach(program orvane vorstal mirkdale)
    if(EXISTS \"\${folder}/\${program}\")
      file(RELATIVE_PATH target \"\${bindir}\" \"\${folder}/\${program}\")
      file(CREATE_LINK \"\${target}\" \"\${bindir}/\${program}\" SYMBOLIC)
      message(STATUS \"Link: \${bindir}/\${program} -> \${target}\")
    endif()
  endforeach()
")
