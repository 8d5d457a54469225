# Run by CPack once the files are staged, before the package is made: what
# Debian's policy asks beyond make install's files. The manual page and the
# changelog are compressed with gzip -9n (no name or time in them, so the
# same bytes every time); the licence is the copyright file in Debian's
# machine-readable format, not a file of its own beside the README.
set(doc ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/vantrel)
set(man ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/man/man1)

function(compress file)
  execute_process(COMMAND gzip -9nf ${file} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endfunction()

compress(${man}/vantrel.1)
file(REMOVE ${doc}/LICENSE)
file(COPY_FILE ${CPACK_VANTREL_SOURCE_DIR}/packaging/copyright ${doc}/copyright)
file(COPY_FILE ${CPACK_VANTREL_SOURCE_DIR}/packaging/changelog ${doc}/changelog)
compress(${doc}/changelog)
