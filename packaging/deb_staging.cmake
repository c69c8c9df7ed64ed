# Run by cpack on the staged tree of the Debian package, before it is packed: strips the program
# without the sections Debian's own packages leave out (.comment holds the compiler's version
# only), and adds the package's lintian overrides.
set(usr ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
execute_process(
    COMMAND strip --strip-all --remove-section=.comment --remove-section=.note ${usr}/bin/kelmarund
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(
    COMMAND install -d -m 0755 ${usr}/share/lintian ${usr}/share/lintian/overrides
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(
    COMMAND install -m 0644 ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides
        ${usr}/share/lintian/overrides/kelmarund
    COMMAND_ERROR_IS_FATAL ANY)
